// SPDX-License-Identifier: MIT
// The index as a sysop reads it, and the answer to "why don't I see my
// mail?": every message on the board addressed to a name, with whether
// the caller's list shows it, or why not.
//
// Both read the board through the running program's settings
// (config::Config: vl3show loads the board's vl3 into it), with the
// indexer's own readers and matching and the get-mail lookup, so what they
// say is what COMPILE and the caller's list do.  Nothing is written.  A
// missing user file or a failing read ends the run as it ends COMPILE.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/name_nearness.h"

namespace tools {

// What the caller's list does with a message, in the order the reasons are
// looked for: those that the next index run would not cure come first.
enum class Listing {
  kListed,           // in the list (marked "r" when Recd was not examined)
  kNoSuchUser,       // no user of that whole name in the user file
  kAreaNotSelected,  // IncludeAreas / ExcludeAreas leave the area out
  kNumberPast,       // the scan never looks past 9,998
  kReceived,         // CheckRcvdMail, and the message carries Recd
  kAboveLevel,       // CheckPrivilege, and no user of the name may read it
  kSameNameFirst,    // it is another user's of the same name; the list is not theirs
  kAfterIndexRun,    // above what the last COMPILE or UPDATE examined in the area
  kListFull,         // a list keeps 50 messages
  kNotIndexed,       // none of these: the index is older than the board
};

// The column text: "listed", "area not selected", ...  (A marked number
// shows as "listed as r15".)
std::string ListingText(Listing listing);

// A message to a near miss of the name that reaches no one: no user has
// the addressee as their whole name, it is not All-Users, and no other
// user's name is nearer to it.
struct NearMissMessage {
  int area = 0;
  std::string number;
  std::string addressee;  // as stored (unfiltered)
  Nearness why;
  bool as_near_another = false;  // another user's name is just as near
};

struct NamedMessage {
  int area = 0;
  std::string number;         // the file name's digits
  std::string from, subject;  // the header's texts, as stored (unfiltered)
  bool all_users = false;     // mail to All-Users rather than to the name
  bool marked = false;        // listed with "r"
  Listing listing = Listing::kNotIndexed;
};

enum class IndexState { kFound, kNotFound, kMissing, kDamaged };

struct NameReport {
  std::string name;
  bool to_all = false;     // EnableToAll: All-Users mail is everyone's
  std::vector<int> users;  // the users of that name, in user-file order
  IndexState index = IndexState::kNotFound;
  int listed_user = 0;  // whose mail record the caller's list is made of
  int listed_count = 0;
  std::vector<NamedMessage> messages;        // by area, then number
  std::vector<NearMissMessage> near_misses;  // by area, then number
  std::vector<std::string> notes;            // areas missing, files unreadable (unfiltered)
};

// Walks every area with a path as COMPILE finds them (selected or not),
// reads the header of every message file, and keeps the messages to the
// whole name (and, with EnableToAll, to All-Users), and those to a near
// miss of it.  Leaves the current directory as it found it.
NameReport ExamineName(std::string_view name);

// Plain text within 79 columns; control bytes of the board's files (and
// of the name) shown as ^X.
std::string FormatNameReport(const NameReport& report);

// One row of the index: a user index record and its mail record.
struct IndexRow {
  int user_no = 0;
  std::string name;  // from the user file; the key when it names another
  bool name_from_key = false;
  int count = 0;
  // (area, number as stored: above 9999 marked) in record order.
  std::vector<std::pair<int, int>> entries;
  bool damaged = false;  // no mail record of this user where the index points
};

struct IndexTable {
  IndexState state = IndexState::kFound;
  int areas = 0;
  std::vector<IndexRow> rows;
};

// Reads both index files and the user file.
IndexTable ReadIndexTable();
std::string FormatIndexTable(const IndexTable& table);

// "#5: 12,r15  #7: 3": the entries grouped by area, in the order each
// area first occurs, as the mail list gives them.
std::string AreasAndNumbers(const std::vector<std::pair<int, int>>& entries);

}  // namespace tools
