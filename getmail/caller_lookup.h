// Who is on line and what waits for them: the board's last-caller file,
// the user index VL3_USER.BBS and the data index VL3_Data.BBS.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "indexer/index_records.h"
#include "platform/dos_text.h"

namespace getmail {

inline constexpr size_t kCallerNameSize = 12;
inline constexpr int16_t kEndMark = 9999;
inline constexpr int16_t kMarkOffset = 9999;
inline constexpr int kMaxEntries = indexer::kMaxRecordMsgs;
inline constexpr int kMaxArea = 99;

using indexer::AreaRecord;
using indexer::MailRecord;
using indexer::UserIndexRecord;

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
