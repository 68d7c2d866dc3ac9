// SPDX-License-Identifier: MIT
// The records of the index files, shared by the indexer that writes them
// and the get-mail code that reads them.
//
// "VL3_Data.BBS": area records (one per area with a path, ascending), an
// end record (HighMsg 9999, the rest a copy of the last area record), then
// one mail record per user with mail.  "VL3_USER.BBS": one user index
// record per mail record, from the user's 12-byte name key to it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_text.h"

namespace indexer {

static_assert(std::endian::native == std::endian::little,
              "index records are used as they lie in the file");

inline constexpr int kMaxRecordMsgs = 50;
inline constexpr int kMaxArea = 99;
inline constexpr int kMarkOffset = 9999;  // added to MsgNo when Recd was not examined
inline constexpr int kEndMark = 9999;     // HighMsg of the end record
inline constexpr size_t kKeySize = 12;    // bytes of a name key in a user index record

// Beside the index files: COMPILE and UPDATE hold an advisory lock on it
// from reading the old pair until the new one is in place, so one board
// line's run never overwrites another's.  It holds no data and stays.
inline constexpr const char* kWriterLockFileName = "VL3_LOCK.LCK";

struct [[gnu::packed]] AreaRecord {
  int16_t HighMsg;  // 9999 in the end record
  int16_t AreaLevel;
  dos::Text<40> MsgPath;
  uint8_t Unused1[9];
  int16_t AreaNo;
  uint8_t Unused2[98];
};
static_assert(sizeof(AreaRecord) == 154);
static_assert(offsetof(AreaRecord, HighMsg) == 0);
static_assert(offsetof(AreaRecord, AreaLevel) == 2);
static_assert(offsetof(AreaRecord, MsgPath) == 4);
static_assert(offsetof(AreaRecord, Unused1) == 45);
static_assert(offsetof(AreaRecord, AreaNo) == 54);
static_assert(offsetof(AreaRecord, Unused2) == 56);

// Entries are numbered 1..50; entry k lies at index k - 1.  A message
// number above 9999 is the real one plus 9999: the received attribute was
// not examined when it was indexed.
struct [[gnu::packed]] MailRecord {
  int16_t UserNo;
  int16_t MsgCount;
  uint8_t AreaNos[kMaxRecordMsgs];
  int16_t MsgNos[kMaxRecordMsgs];
};
static_assert(sizeof(MailRecord) == 154);
static_assert(offsetof(MailRecord, UserNo) == 0);
static_assert(offsetof(MailRecord, MsgCount) == 2);
static_assert(offsetof(MailRecord, AreaNos) == 4);
static_assert(offsetof(MailRecord, MsgNos) == 54);

struct [[gnu::packed]] UserIndexRecord {
  int16_t UserNo;
  int16_t RecNo;  // 0-based record of the user's MailRecord in the data file
  dos::Text<kKeySize> UserKey;
};
static_assert(sizeof(UserIndexRecord) == 17);
static_assert(offsetof(UserIndexRecord, UserNo) == 0);
static_assert(offsetof(UserIndexRecord, RecNo) == 2);
static_assert(offsetof(UserIndexRecord, UserKey) == 4);

}  // namespace indexer
