// SPDX-License-Identifier: MIT
// The index files in OutputPath: "VL3_Data.BBS" (area records, the end
// record, one mail record per user with mail) and "VL3_USER.BBS" (one
// index record per mail record, from the user's name key to it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "indexer/index_records.h"

namespace indexer {

inline constexpr const char* kDataFileName = "VL3_Data.BBS";
inline constexpr const char* kUserFileName = "VL3_USER.BBS";
inline constexpr int kMaxDataRecords = 32767;

// OutputPath, a backslash and the name.
std::string IndexFilePath(const char* name);

// Writes both index files from the tables, consuming the mail table (the
// UserNo of every entry written becomes 0).  The files are written under
// temporary names and renamed over the old ones, the data file first, so
// a failure leaves the previous pair whole.  Aborts, before touching any
// file, when the data file would need more than 32,767 records.
void WriteIndexFiles();

// The data file is renamed into place first, so a run killed between the
// two renames leaves the new data file beside the old user index, with the
// new user index complete under its temporary name (the temporary data
// file is gone by then; while it exists the temporary user index may be
// unfinished).  A writer puts it in place before it reads or scans
// anything: until then callers find a pair that does not fit.
void FinishPendingRename();

// The area records and the end record; returns the record count (without
// the end record).
int WriteAreaRecords(std::string* data);

// Fills AreaTable and MailTable from "VL3_Data.BBS"; MailCount becomes the
// next free entry.  Aborts when the file is missing or damaged.
void ReadIndexFiles();

// After ReadIndexFiles: whether every mail record read back still belongs
// to the user it was written for.  A UserNo is a position in the user
// file; once the sysop has purged a user and packed the file, it names
// someone else, who would be given the purged user's private mail.  The
// key stored beside each record in "VL3_USER.BBS" is compared with the key
// of its UserNo in the user file read in this run.  A user index that is
// missing, or does not pair record for record with the data file, cannot
// vouch for the records and counts as changed.
bool MailOwnersUnchanged();

// The area records at the head of "VL3_Data.BBS" as it stands, read with
// no failure noted and no table touched: what ReadIndexFiles will most
// likely find, for work that may start before it runs.  Empty when the
// file cannot be read or its area records do not look sound.
std::vector<AreaRecord> PeekAreaRecords();

}  // namespace indexer
