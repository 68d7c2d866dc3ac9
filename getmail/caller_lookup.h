// Who is on line and what waits for them: the board's last-caller file,
// the user index VL3_USER.BBS and the data index VL3_Data.BBS.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_text.h"

namespace getmail {

static_assert(std::endian::native == std::endian::little,
              "index records are read as they lie in the file");

inline constexpr size_t kCallerNameSize = 12;
inline constexpr int16_t kEndMark = 9999;
inline constexpr int16_t kMarkOffset = 9999;
inline constexpr int kMaxEntries = 50;
inline constexpr int kMaxArea = 99;

// One record of VL3_USER.BBS.
struct [[gnu::packed]] UserIndexRecord {
  int16_t UserNo;
  int16_t RecNo;  // 0-based record of the user's MailRecord in the data index
  dos::Text<12> UserKey;
};
static_assert(sizeof(UserIndexRecord) == 17);
static_assert(offsetof(UserIndexRecord, UserNo) == 0);
static_assert(offsetof(UserIndexRecord, RecNo) == 2);
static_assert(offsetof(UserIndexRecord, UserKey) == 4);

// The records of VL3_Data.BBS: area records, the end record (HighMsg
// 9999), then one mail record per user with mail.
struct [[gnu::packed]] AreaRecord {
  int16_t HighMsg;
  int16_t AreaLevel;
  dos::Text<40> MsgPath;
  uint8_t unused1[9];
  int16_t AreaNo;
  uint8_t unused2[98];
};
static_assert(sizeof(AreaRecord) == 154);
static_assert(offsetof(AreaRecord, HighMsg) == 0);
static_assert(offsetof(AreaRecord, AreaLevel) == 2);
static_assert(offsetof(AreaRecord, MsgPath) == 4);
static_assert(offsetof(AreaRecord, unused1) == 45);
static_assert(offsetof(AreaRecord, AreaNo) == 54);
static_assert(offsetof(AreaRecord, unused2) == 56);

// Entries are numbered 1..50 in the record; index k - 1 here.  An area
// number 0 marks an entry already listed; a message number above 9999 is
// the real one plus kMarkOffset.
struct [[gnu::packed]] MailRecord {
  int16_t UserNo;
  int16_t MsgCount;
  uint8_t AreaNos[kMaxEntries];
  int16_t MsgNos[kMaxEntries];
};
static_assert(sizeof(MailRecord) == 154);
static_assert(offsetof(MailRecord, UserNo) == 0);
static_assert(offsetof(MailRecord, MsgCount) == 2);
static_assert(offsetof(MailRecord, AreaNos) == 4);
static_assert(offsetof(MailRecord, MsgNos) == 54);

inline constexpr size_t kDataRecordSize = 154;

// Message directory of every area; entry 0 is unused.
using AreaPathTable = std::array<std::string, kMaxArea + 1>;

// What the get-mail flow learns about the caller.
struct CallerMail {
  std::string CallerName;  // exactly 12 raw bytes
  int16_t UserNo = 0;      // 0: not in the user index
  int16_t RecNo = 0;
  AreaPathTable AreaPaths;
  MailRecord Mail{};
};

// Reads the caller's name key from LASTUSE<letter>.BBS in the current
// directory and shows it, followed by two blanks.  A missing file ends the
// run with its "File Not Found" message.  A file shorter than 12 bytes
// gives a key padded with NULs.
void FindCaller(char task_letter, CallerMail* caller);

enum class LookupStatus { kFound, kNotFound, kMissing };
// Finds the first user index record whose key equals the caller's.
LookupStatus LookUpUser(const std::string& output_path, CallerMail* caller);

enum class LoadStatus { kLoaded, kMissing, kDamaged };
// Fills the area paths and the caller's mail record.  kDamaged: no end
// record, RecNo outside the mail records, a mail record of another user,
// or one whose entries break the index limits.
LoadStatus LoadDataIndex(const std::string& output_path, CallerMail* caller);

// The lookup and load steps of the flow with their screen lines and
// endings; true when the caller was found.  A damaged index is read once
// more from the user index on (UPDATE may be replacing both files) before
// the run ends with "Data Files Damaged - Compile again".
bool LookUpCallerMail(const std::string& output_path, CallerMail* caller);

}  // namespace getmail
