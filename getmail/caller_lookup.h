// SPDX-License-Identifier: MIT
// Who is on line and what waits for them: the board's last-caller file,
// the user index VL3_USER.BBS and the data index VL3_Data.BBS.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "getmail/message_block.h"
#include "indexer/index_records.h"
#include "platform/dos/dos_text.h"

namespace getmail {

using indexer::kEndMark;
using indexer::kMarkOffset;
using indexer::kMaxArea;
inline constexpr size_t kCallerNameSize = indexer::kKeySize;
inline constexpr int kMaxEntries = indexer::kMaxRecordMsgs;

using indexer::AreaRecord;
using indexer::MailRecord;
using indexer::UserIndexRecord;

inline constexpr size_t kDataRecordSize = sizeof(AreaRecord);
static_assert(sizeof(MailRecord) == kDataRecordSize);

// Message directory of every area; entry 0 is unused.
using AreaPathTable = std::array<std::string, kMaxArea + 1>;

// A user index record that carries the caller's key.
struct Candidate {
  int16_t UserNo;
  int16_t RecNo;
};

// What the get-mail flow learns about the caller.
struct CallerMail {
  // The caller's name key: the name's first 12 bytes, zeros after its NUL.
  std::string CallerName;
  // The whole name from the last-caller record; whose mail a message is
  // is decided by this, never by the key.
  std::string Name;
  int16_t UserNo = 0;  // 0: not in the user index
  int16_t RecNo = 0;
  // Every user index record with the caller's key, in file order (users
  // who share their first 12 letters share a key); the first gives
  // UserNo and RecNo.
  std::vector<Candidate> Candidates;
  AreaPathTable AreaPaths;
  MailRecord Mail{};
  // The mail record of every candidate, loaded with the data index.
  std::vector<MailRecord> Records;
  // With message texts: the first 2048 bytes of the message file of each
  // entry of Mail, read when the entry was found to be the caller's, so
  // what is shown is what was checked.
  std::vector<MessageBlock> Texts;
};

// Reads the caller's name and key from LASTUSE<letter>.BBS in the current
// directory and shows the key, followed by two blanks.  A missing file
// ends the run with its "File Not Found" message.  A file shorter than a
// name field gives a name that ends with the file.
void FindCaller(char task_letter, CallerMail* caller);

enum class LookupStatus { kFound, kNotFound, kMissing };
// Finds every user index record whose key equals the caller's; the first
// gives UserNo and RecNo.  Keys are compared as names: bytes after a NUL
// do not count.
LookupStatus LookUpUser(const std::string& output_path, CallerMail* caller);

enum class LoadStatus { kLoaded, kMissing, kDamaged };
// Fills the area paths, the mail record of every candidate and, from the
// first, the caller's mail record.  kDamaged: no end record, a RecNo
// outside the mail records, a mail record of another user, or one whose
// entries break the index limits.
LoadStatus LoadDataIndex(const std::string& output_path, CallerMail* caller);

// The lookup and load steps of the flow with their screen lines and
// endings; true when the caller was found.  A damaged index is read once
// more from the user index on (UPDATE may be replacing both files) before
// the run ends with "Data Files Damaged - Compile again".
bool LookUpCallerMail(const std::string& output_path, CallerMail* caller);

}  // namespace getmail
