// The index files in OutputPath: "VL3_Data.BBS" (area records, the end
// record, one mail record per user with mail) and "VL3_USER.BBS" (one
// index record per mail record, from the user's name key to it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_text.h"

namespace indexer {

inline constexpr const char* kDataFileName = "VL3_Data.BBS";
inline constexpr const char* kUserFileName = "VL3_USER.BBS";
inline constexpr int kMaxRecordMsgs = 50;
inline constexpr int kMaxDataRecords = 32767;

struct [[gnu::packed]] AreaRecord {
  uint8_t HighMsg[2];  // kEndMark in the end record
  uint8_t AreaLevel[2];
  dos::Text<40> MsgPath;
  uint8_t Unused1[9];
  uint8_t AreaNo[2];
  uint8_t Unused2[98];
};
static_assert(sizeof(AreaRecord) == 154);
static_assert(offsetof(AreaRecord, HighMsg) == 0);
static_assert(offsetof(AreaRecord, AreaLevel) == 2);
static_assert(offsetof(AreaRecord, MsgPath) == 4);
static_assert(offsetof(AreaRecord, Unused1) == 45);
static_assert(offsetof(AreaRecord, AreaNo) == 54);
static_assert(offsetof(AreaRecord, Unused2) == 56);

struct [[gnu::packed]] MailRecord {
  uint8_t UserNo[2];
  uint8_t MsgCount[2];
  uint8_t AreaNos[kMaxRecordMsgs];     // entry k at AreaNos[k - 1]
  uint8_t MsgNos[kMaxRecordMsgs][2];  // entry k at MsgNos[k - 1]
};
static_assert(sizeof(MailRecord) == 154);
static_assert(offsetof(MailRecord, UserNo) == 0);
static_assert(offsetof(MailRecord, MsgCount) == 2);
static_assert(offsetof(MailRecord, AreaNos) == 4);
static_assert(offsetof(MailRecord, MsgNos) == 54);

struct [[gnu::packed]] UserIndexRecord {
  uint8_t UserNo[2];
  uint8_t RecNo[2];  // 0-based record of the user's MailRecord
  dos::Text<12> UserKey;
};
static_assert(sizeof(UserIndexRecord) == 17);
static_assert(offsetof(UserIndexRecord, UserNo) == 0);
static_assert(offsetof(UserIndexRecord, RecNo) == 2);
static_assert(offsetof(UserIndexRecord, UserKey) == 4);

// OutputPath, a backslash and the name.
std::string IndexFilePath(const char* name);

// Writes both index files from the tables, consuming the mail table (the
// UserNo of every entry written becomes 0).  The files are written under
// temporary names and renamed over the old ones, the data file first, so
// a failure leaves the previous pair whole.  Aborts, before touching any
// file, when the data file would need more than 32,767 records.
void WriteIndexFiles();

// The area records and the end record; returns the record count (without
// the end record).
int WriteAreaRecords(std::string* data);

// Fills AreaTable and MailTable from "VL3_Data.BBS"; MailCount becomes the
// next free entry.  Aborts when the file is missing or damaged.
void ReadIndexFiles();

}  // namespace indexer
