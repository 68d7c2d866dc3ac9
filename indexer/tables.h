// SPDX-License-Identifier: MIT
// The indexer's tables and the state one COMPILE or UPDATE run shares.
//
// They live for one run.  The user table is as large as a 16-bit UserNo
// allows and the mail table grows as needed (with room reserved up front,
// so a scan does not allocate per message); the data file's own limit of
// 32,767 records is checked when it is written.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/index_records.h"
#include "indexer/opus_files.h"

namespace indexer {

inline constexpr int kMaxUsers = 32767;

struct UserEntry {
  indexer::UserKey UserKey;
  uint8_t UserLevel;
  // The name field with its leftovers cleared.
  std::array<uint8_t, kNameSize> Name;
  std::string_view NameText() const { return FieldText(Name.data(), Name.size()); }
};

struct AreaSlot {
  std::string MsgPath;  // no trailing backslash; empty: no area here
  // Before a scan the first number to examine, after it the highest
  // number found.
  int16_t HighMsg;
  int16_t AreaLevel;
  // Whether this run scanned the area: an area left alone keeps the
  // high-water mark it came with (HighMsg - 1) in the written file.
  bool Scanned;
};

struct MailEntry {
  int16_t UserNo;  // 0: consumed or dropped
  uint8_t AreaNo;
  int16_t MsgNo;  // above 9999: marked, see kMarkOffset
};

// Entry n (1-based UserNo) is UserTable[n]; entry 0 is unused.  Entries
// above UserCount stay zero.
extern std::array<UserEntry, kMaxUsers + 1> UserTable;
extern int UserCount;

extern std::array<AreaSlot, kMaxArea + 1> AreaTable;

// Entry n (counted from 1) is MailTable[n - 1].  During a scan MailCount is the
// number of the next free entry; after ScanAreas it is the entry count.
extern std::vector<MailEntry> MailTable;
extern int32_t MailCount;

extern std::string StartDir;
extern bool RcvdFlag;

// Level code of a privilege byte: 0xFE (the lowest level) gives 0, any
// other b gives b + 2, in 8 bits for a user (0xFF gives 1) and in 16 bits
// for an area (0xFF gives 257, a level no user reaches).
uint8_t UserLevelCode(uint8_t privilege);
int16_t AreaLevelCode(uint8_t privilege);

// Writes entry MailCount and advances MailCount.
void AppendMail(int16_t user_no, uint8_t area_no, int16_t msg_no);

// Fills entry UserCount + 1 from a user-file record and advances UserCount.
void AddUser(const OpusUserRecord& record);

// Users whose whole name equals name (letter case as written), in table
// order, through a hash index built by IndexUserNames (after the user
// table is filled).
void IndexUserNames();
int FirstUserNamed(std::string_view name);  // 0 when none
int NextUserNamed(int user_no);             // 0 when none

// Empties every table (InitIndexer and tests).
void ResetTables();

}  // namespace indexer
