// SPDX-License-Identifier: MIT
#include <functional>

#include "indexer/board_fixture_for_test.h"
#include "indexer/tables.h"
#include "platform/dos/dos_error.h"

namespace indexer_test {
namespace {

using testboard::Board;
using Setup = std::function<void(const Board&, config::ConfigBlock&)>;

// Expected areas read {area, high mark, level, path} and expected mail {user, key, (area, stored
// number) pairs}. Mail is listed in the order in which users got their first entry, not by user
// number, and the comparison is sensitive to that order.
struct CompileCase {
  const char* name;
  Setup setup;
  std::vector<Area> areas;
  std::vector<Mail> mail;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// shown as a dump of the struct's bytes.
void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.name; }

// Tested against the low byte of the attribute: 0x0C contains this bit and counts as received,
// 0x0400 does not.
constexpr uint16_t kRecd = 0x04;

// n must be 0 to 7. The strings are static so that the returned pointer outlives the call; asking
// for the same n again rewrites that string. Being local to the function, they are also ready when
// the table below is initialized at program start.
const char* P(int n) {
  static std::string paths[8];
  paths[n] = "C:\\OPUS\\A" + std::to_string(n);
  return paths[n].c_str();
}

// Both ends are included, so Range(2, 1, 50) gives 50 pairs; from above to gives an empty list.
std::vector<std::pair<int, int>> Range(int area, int from, int to) {
  std::vector<std::pair<int, int>> v;
  for (int i = from; i <= to; ++i) v.emplace_back(area, i);
  return v;
}

const CompileCase kCompileCases[] = {
    {"NamesAreWholeStringsEndingAtTheirNul",
     [](const Board& b, config::ConfigBlock&) {
       b.SetUsers({{"Bob", 0x0A}, {"Alice Smith", 0x0A}});
       b.AddArea(1, "A1");
       b.AddMessage("A1", 1, To("Bob"));
       b.AddMessage("A1", 2, To("bob"));  // other letter case
       testboard::Message junk = To("Bob");
       // The name starts after 36 bytes. The explicit length 12 keeps the eight bytes behind the
       // NUL, which a string built from the bare literal would lose.
       junk.raw_header = std::string(36, '\0') + std::string("Bob\0xxxxxxxx", 12);
       b.AddMessage("A1", 3, junk);  // same name, leftovers after the NUL
       b.AddMessage("A1", 4, To("Alice Smith"));
       b.AddMessage("A1", 5, To("Alice Smith Jr"));  // begins with her name
       b.AddMessage("A1", 6, To("Bob"));
       b.AddMessage("A1", 7, To("Alice Smit"));  // a prefix of her name
     },
     {{1, 7, 0, P(1)}},
     {{1, Key("Bob"), {{1, 1}, {1, 3}, {1, 6}}}, {2, Key("Alice Smith"), {{1, 4}}}}},

    {"SharedKeyEachGetsTheirOwnMail",
     [](const Board& b, config::ConfigBlock&) {
       // Both keys are "Christopher " (11 letters and a blank).
       b.SetUsers({{"Christopher Robin", 0x0A}, {"Christopher Lee", 0x0A}});
       b.AddArea(1, "A1");
       // This message makes user 2 the first with an entry, so that record precedes the one of
       // user 1. Robinson shares the 12 key bytes too and still gets nothing, which shows that
       // whole names are compared and not keys.
       b.AddMessage("A1", 1, To("Christopher Lee"));
       b.AddMessage("A1", 2, To("Christopher Robinson"));  // no user of this board
       b.AddMessage("A1", 3, To("Christopher Robin"));
     },
     {{1, 3, 0, P(1)}},
     {{2, Key("Christopher Lee"), {{1, 1}}}, {1, Key("Christopher Robin"), {{1, 3}}}}},

    {"EqualNamesGoToFirstUserWhoPassesTheLevel",
     [](const Board& b, config::ConfigBlock& c) {
       c.CheckPrivilege = 1;
       // The first Chris Low has level 0 and passes in area 1. Area 2 asks for level 7, so the
       // search goes on to the second, whose byte 10 gives level 12.
       b.SetUsers({{"Chris Low", 0xFE}, {"Chris Low", 10}});
       b.AddArea(1, "A1", 0xFE);  // level 0
       b.AddArea(2, "A2", 5);     // level 7
       b.AddMessage("A1", 1, To("Chris Low"));
       b.AddMessage("A2", 1, To("Chris Low"));
     },
     {{1, 1, 0, P(1)}, {2, 1, 7, P(2)}},
     {{1, Key("Chris Low"), {{1, 1}}}, {2, Key("Chris Low"), {{2, 1}}}}},

    {"PrivilegeOffGivesAllToTheFirst",
     [](const Board& b, config::ConfigBlock&) {
       // With the level check off, the second Chris Low gets nothing even in area 2, and Dan at
       // level 0 receives mail from a level 7 area. The area records still carry their levels.
       b.SetUsers({{"Chris Low", 0xFE}, {"Chris Low", 10}, {"Dan", 0xFE}});
       b.AddArea(1, "A1", 0xFE);
       b.AddArea(2, "A2", 5);
       b.AddMessage("A1", 1, To("Chris Low"));
       b.AddMessage("A2", 1, To("Chris Low"));
       b.AddMessage("A2", 2, To("Dan"));
     },
     {{1, 1, 0, P(1)}, {2, 2, 7, P(2)}},
     {{1, Key("Chris Low"), {{1, 1}, {2, 1}}}, {3, Key("Dan"), {{2, 2}}}}},

    {"PrivilegeOnDropsUsersBelowTheArea",
     [](const Board& b, config::ConfigBlock& c) {
       c.CheckPrivilege = 1;
       // A level is the privilege byte plus 2: 3 gives 5. For users the sum wraps within a byte,
       // so 0xFF gives 1, whereas the same byte in an area file gives 257, above what a user can
       // reach.
       b.SetUsers({{"Dan", 0xFE}, {"Eve", 0xFF}, {"Fay", 3}});  // levels 0, 1, 5
       b.AddArea(1, "A1", 3);                                   // level 5
       b.AddArea(2, "A2", 0xFF);                                // level 257: nobody
       b.AddMessage("A1", 1, To("Dan"));
       b.AddMessage("A1", 2, To("Eve"));
       b.AddMessage("A1", 3, To("Fay"));
       // Mail that reaches nobody still counts for the high mark, so area 2 is expected with 1.
       b.AddMessage("A2", 1, To("Fay"));
     },
     {{1, 3, 5, P(1)}, {2, 1, 257, P(2)}},
     {{3, Key("Fay"), {{1, 3}}}}},

    {"ReceivedSkippedWhenChecked",
     [](const Board& b, config::ConfigBlock&) {
       b.SetUsers({{"Bob", 0x0A}});
       b.AddArea(1, "A1");
       b.AddMessage("A1", 1, To("Bob", kRecd));
       // 0x0C is 0x04 and 0x08 together; the received bit decides, whatever other bits are set.
       b.AddMessage("A1", 2, To("Bob", 0x0C));
       b.AddMessage("A1", 3, To("Bob", 0x08));    // sent only
       b.AddMessage("A1", 4, To("Bob", 0x0400));  // high byte is not looked at
     },
     {{1, 4, 0, P(1)}},
     {{1, Key("Bob"), {{1, 3}, {1, 4}}}}},

    {"UncheckedReceivedAreMarked",
     [](const Board& b, config::ConfigBlock& c) {
       // With the check off, personal mail is stored as its number plus 9999, received or not: 1
       // becomes 10000 and 2 becomes 10001. The highest number, 9998, becomes 19997 and still fits
       // a signed 16-bit field.
       c.CheckRcvdMail = 0;
       b.SetUsers({{"Bob", 0x0A}});
       b.AddArea(1, "A1");
       b.AddMessage("A1", 1, To("Bob", kRecd));
       b.AddMessage("A1", 2, To("Bob"));
       b.AddMessage("A1", 9998, To("Bob"));
     },
     {{1, 9998, 0, P(1)}},
     {{1, Key("Bob"), {{1, 10000}, {1, 10001}, {1, 19997}}}}},

    {"AllUsersEveryoneUnmarkedWhateverLevelOrRecd",
     [](const Board& b, config::ConfigBlock& c) {
       c.EnableToAll = 1;
       c.CheckPrivilege = 1;
       c.CheckRcvdMail = 0;
       b.SetUsers({{"Bob", 10}, {"Ann", 0xFE}, {"Cid", 0xFE}});
       b.AddArea(1, "A1", 3);  // level 5: only Bob
       b.AddMessage("A1", 1, To("All-Users", kRecd));
       b.AddMessage("A1", 2, To("ALL-USERS"));
       b.AddMessage("A1", 3, To("Bob"));
       // Only the whole addressee counts: these are names like any other.
       b.AddMessage("A1", 4, To("All-Users and friends"));
       b.AddMessage("A1", 5, To("All-Users "));
       b.AddMessage("A1", 6, To("All-UsersX"));
     },
     {{1, 6, 5, P(1)}},
     {{1, Key("Bob"), {{1, 1}, {1, 10002}}}, {2, Key("Ann"), {{1, 1}}}, {3, Key("Cid"), {{1, 1}}}}},

    {"AllUsersOffGivesNothing",
     [](const Board& b, config::ConfigBlock&) {
       b.SetUsers({{"Bob", 10}, {"Ann", 10}});
       b.AddArea(1, "A1");
       b.AddMessage("A1", 1, To("All-Users"));
     },
     {{1, 1, 0, P(1)}},
     {}},

    {"AllUsersNamedUserComesFirst",
     [](const Board& b, config::ConfigBlock& c) {
       c.EnableToAll = 1;
       // A user called All-Users gets the personal entry and the all-users one.
       b.SetUsers({{"Ann", 10}, {"All-Users", 10}});
       b.AddArea(1, "A1");
       // The personal entry is made before the round over all users, so user 2 comes first in the
       // index. The two entries for the same message are both kept; duplicates are not merged.
       b.AddMessage("A1", 1, To("All-Users"));
     },
     {{1, 1, 0, P(1)}},
     {{2, Key("All-Users"), {{1, 1}, {1, 1}}}, {1, Key("Ann"), {{1, 1}}}}},

    {"GapsAreSkipped",
     [](const Board& b, config::ConfigBlock& c) {
       c.EnableToAll = 1;
       b.SetUsers({{"Bob", 10}, {"Ann", 10}});
       b.AddArea(1, "A1");
       b.AddMessage("A1", 1, To("Bob"));
       b.AddMessage("A1", 2, To("All-Users"));
       b.AddMessage("A1", 5, To("Bob"));
       // The high mark is the top number found, 10, not the count of four files. Ann's first entry
       // comes from message 2, so her record follows Bob's.
       b.AddMessage("A1", 10, To("Ann"));
     },
     {{1, 10, 0, P(1)}},
     {{1, Key("Bob"), {{1, 1}, {1, 2}, {1, 5}}}, {2, Key("Ann"), {{1, 2}, {1, 10}}}}},

    {"AreaNumbersFromFileNames",
     [](const Board& b, config::ConfigBlock&) {
       b.SetUsers({{"Bob", 10}});
       b.AddArea(3, "A3");
       b.AddArea(7, "A7", 0xFE, "SYSTEM07.BBS");
       b.AddArea(42, "A42", 0xFE, "SYSTEM42.BBS");
       b.AddArea(5, "A5", 0xFE, "system5.bbs");  // found whatever its case
       b.AddArea(0, "A0", 0xFE, "SYSTEM.BBS");   // slot 0: never scanned
       b.AddArea(0, "AX", 0xFE, "SYSTEMXY.BBS");
       b.WriteFile("OPUS/SYSTEM8.BBS", testboard::AreaFileBytes(0xFE, ""));  // no path
       // A path of a lone backslash keeps area 9 out of the index, just as the empty path keeps
       // out area 8.
       b.WriteFile("OPUS/SYSTEM9.BBS", testboard::AreaFileBytes(0xFE, "\\"));
       // A0 and AX get mail as well: if SYSTEM.BBS or SYSTEMXY.BBS were taken for an area, extra
       // entries for Bob would show it. A5 is left to the next line because its message needs a
       // lower-case name.
       for (const char* d : {"A3", "A7", "A42", "A0", "AX"}) b.AddMessage(d, 1, To("Bob"));
       b.WriteFile("OPUS/A5/12.msg", testboard::MessageBytes(To("Bob")));
     },
     {{3, 1, 0, "C:\\OPUS\\A3"},
      {5, 12, 0, "C:\\OPUS\\A5"},
      {7, 1, 0, "C:\\OPUS\\A7"},
      {42, 1, 0, "C:\\OPUS\\A42"}},
     {{1, Key("Bob"), {{3, 1}, {5, 12}, {7, 1}, {42, 1}}}}},

    {"MessageFilesWhateverTheirCase",
     [](const Board& b, config::ConfigBlock&) {
       b.SetUsers({{"Bob", 10}, {"Ann", 10}});
       b.AddArea(1, "A1");
       b.WriteFile("OPUS/A1/3.msg", testboard::MessageBytes(To("Bob")));
       // 4.msg and 4.MSG are two files on a case-sensitive disk, with different addressees, so the
       // result tells which one was opened.
       b.WriteFile("OPUS/A1/4.msg", testboard::MessageBytes(To("Ann")));
       b.WriteFile("OPUS/A1/4.MSG", testboard::MessageBytes(To("Bob")));  // the exact name wins
       b.WriteFile("OPUS/A1/5.Msg", testboard::MessageBytes(To("Ann")));
     },
     {{1, 5, 0, P(1)}},
     {{1, Key("Bob"), {{1, 3}, {1, 4}}}, {2, Key("Ann"), {{1, 5}}}}},

    {"MissingDirectoryIsSkippedAndKeepsZero",
     [](const Board& b, config::ConfigBlock&) {
       b.SetUsers({{"Bob", 10}});
       b.AddArea(1, "A1");
       b.AddArea(2, "A2");
       // The directory goes but the area file stays, so area 2 keeps its record with high mark 0
       // and the scan carries on with area 3.
       b.Remove("OPUS/A2");
       b.AddArea(3, "A3");
       b.AddMessage("A1", 1, To("Bob"));
       b.AddMessage("A3", 2, To("Bob"));
     },
     {{1, 1, 0, P(1)}, {2, 0, 0, P(2)}, {3, 2, 0, P(3)}},
     {{1, Key("Bob"), {{1, 1}, {3, 2}}}}},

    {"TopNumberIgnoresNamesAbove9998AndNonNumbers",
     [](const Board& b, config::ConfigBlock&) {
       b.SetUsers({{"Bob", 10}});
       b.AddArea(1, "A1");
       b.AddArea(2, "A2");
       b.AddMessage("A1", 1, To("Bob"));
       b.AddMessage("A1", 3, To("Bob"));
       // 9999 is the mark of the end record, so a high mark has to stay at 9998 or below.
       b.AddMessage("A1", 9999, To("Bob"));
       b.AddMessage("A1", 10000, To("Bob"));
       // The directory listing takes the number 7 from this name and raises the high mark, but the
       // scan looks for 7.MSG and finds no message there.
       b.WriteFile("OPUS/A1/0007.MSG",
                   testboard::MessageBytes(To("Bob")));  // 7, but 7.MSG is absent
       b.WriteFile("OPUS/A1/X5.MSG", testboard::MessageBytes(To("Bob")));
       b.MakeDir("OPUS/A1/20.MSG");  // a directory is no message
       b.WriteFile("OPUS/A2/readme.txt", "not a message");
     },
     {{1, 7, 0, P(1)}, {2, 0, 0, P(2)}},
     {{1, Key("Bob"), {{1, 1}, {1, 3}}}}},

    {"FiftyThreeEntriesKeepFirst49AndLast",
     [](const Board& b, config::ConfigBlock&) {
       b.SetUsers({{"Bob", 10}, {"Ann", 10}});
       b.AddArea(1, "A1");
       b.AddArea(2, "A2");
       // A record holds 50 messages. Once it is full, later ones overwrite the last place: 51, 52
       // and 53 land there in turn, leaving 1 to 49 and 53. Ann's 50 just fit and stay complete.
       for (int i = 1; i <= 53; ++i) b.AddMessage("A1", i, To("Bob"));
       for (int i = 1; i <= 50; ++i) b.AddMessage("A2", i, To("Ann"));
     },
     {{1, 53, 0, P(1)}, {2, 50, 0, P(2)}},
     {{1, Key("Bob"),
       [] {
         auto v = Range(1, 1, 49);
         v.emplace_back(1, 53);
         return v;
       }()},
      {2, Key("Ann"), Range(2, 1, 50)}}},

    {"NoMailWritesAreasAndEndOnly",
     [](const Board& b, config::ConfigBlock&) {
       // Without users the scan still sets the high mark to 1, and the user index is written
       // empty.
       b.SetUsers({});
       b.AddArea(4, "A4");
       b.AddMessage("A4", 1, To("Bob"));
     },
     {{4, 1, 0, P(4)}},
     {}},
};

class CompileCases : public BoardTest, public ::testing::WithParamInterface<CompileCase> {};

TEST_P(CompileCases, IndexFilesHoldWhatTheBoardGives) {
  const CompileCase& c = GetParam();
  c.setup(board, config::Config);
  // A run that ended early may have left no index files, so the test stops here; the checks after
  // it all report, even if the first one fails.
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  Index x = ReadIndex();
  EXPECT_EQ(x.problems, "");
  EXPECT_EQ(x.areas, c.areas);
  EXPECT_EQ(x.mail, c.mail);
}

INSTANTIATE_TEST_SUITE_P(Board, CompileCases, ::testing::ValuesIn(kCompileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Area selection: the list holds the codes 3 and 7 in two of its slots.
struct SelectionCase {
  const char* name;
  // Include scans the listed areas alone and exclude leaves them out. With both set no area
  // qualifies, so nothing is scanned.
  bool include, exclude;
  std::vector<std::pair<int, int>> bob;
  std::vector<int> highs;  // HighMsg of areas 1..4
};

class SelectionCases : public BoardTest, public ::testing::WithParamInterface<SelectionCase> {};

// The slots count whatever the length byte holds (20 as shipped; 0 or 4
// in a block patched by hand leave the 3 in slot 5 and the 7 in slot 12
// beyond it).
TEST_P(SelectionCases, AreaListPicksTheAreas) {
  const SelectionCase& c = GetParam();
  board.SetUsers({{"Bob", 10}});
  // Message a lies in area a, so the pair {3, 3} names both, and a high mark equals the area
  // number if the area was scanned and 0 if not.
  for (int a = 1; a <= 4; ++a) {
    board.AddArea(a, "A" + std::to_string(a));
    board.AddMessage("A" + std::to_string(a), a, To("Bob"));
  }
  // chars counts from 0, so index 4 is slot 5 and index 11 is slot 12. The board has no area 7, so
  // that code must change nothing.
  config::Config.AreaList.chars[4] = 3;
  config::Config.AreaList.chars[11] = 7;
  config::Config.IncludeAreas = c.include;
  config::Config.ExcludeAreas = c.exclude;
  for (uint8_t length : {20, 0, 4}) {
    SCOPED_TRACE(testing::Message() << "length byte " << int{length});
    config::Config.AreaList.length = length;
    ASSERT_EQ(Run(indexer::RunCompile), -1);
    Index x = ReadIndex();
    // Areas left out of the scan keep their record in the index, so there are four in each run;
    // the indexing below depends on it.
    ASSERT_EQ(x.areas.size(), 4u);
    for (int a = 0; a < 4; ++a) EXPECT_EQ(x.areas[a].high, c.highs[a]) << "area " << a + 1;
    std::vector<Mail> want;
    // A user without mail has no record at all, rather than one with zero messages.
    if (!c.bob.empty()) want.push_back({1, Key("Bob"), c.bob});
    EXPECT_EQ(x.mail, want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Board, SelectionCases,
    ::testing::Values(
        SelectionCase{"Neither", false, false, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {1, 2, 3, 4}},
        SelectionCase{"Include", true, false, {{3, 3}}, {0, 0, 3, 0}},
        SelectionCase{"Exclude", false, true, {{1, 1}, {2, 2}, {4, 4}}, {1, 2, 0, 4}},
        SelectionCase{"Both", true, true, {}, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, RecNoCountsAreasAndEndRecord) {
  board.SetUsers({{"Bob", 10}, {"Ann", 10}});
  for (int a = 1; a <= 3; ++a) board.AddArea(a, "A" + std::to_string(a));
  board.AddMessage("A2", 1, To("Ann"));
  board.AddMessage("A3", 1, To("Bob"));
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
  ASSERT_EQ(users.size(), 34u);
  // Records count from 0 through the whole data file: areas take 0 to 2, the end record 3, and
  // mail starts at 4. Ann's area is scanned before Bob's, so 4 is hers and Bob's is 5.
  EXPECT_EQ(Int16At(users, 2), 4);
  EXPECT_EQ(Int16At(users, 17 + 2), 5);
  EXPECT_EQ(Int16At(users, 0), 2);  // Ann's entry comes first in the table
}

TEST_F(BoardTest, NoAreasGiveAnEndRecordOfZeros) {
  board.SetUsers({{"Bob", 10}});
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  std::string end(154, '\0');
  // 9999 is 0x270F, stored low byte first as 0F 27. The end record otherwise repeats the last area
  // record, which with no areas is all zeros.
  end[0] = static_cast<char>(9999 & 0xFF);
  end[1] = static_cast<char>(9999 >> 8);
  EXPECT_EQ(data, end);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_USER.BBS"), "");
}

TEST_F(BoardTest, ProgressAndMissingAreaOnTheScreen) {
  board.SetUsers({{"Bob", 10}});
  board.AddArea(1, "A1");
  board.AddMessage("A1", 1, To("Bob"));
  board.AddMessage("A1", 12, To("Bob"));
  board.AddArea(2, "GONE");
  board.Remove("OPUS/GONE");
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  // substr counts from 0, so offset 62 is column 63, where ShowHeading writes.
  EXPECT_EQ(con::ScreenRow(8).substr(62, 9), "COMPILING");
  EXPECT_EQ(con::CellAttr(63, 8), 14);
  // Window rows 5 and 22 are screen rows 8 and 25.  Area 2 came last: its
  // path cleared the area line, the counter of area 1 stands beyond it.
  EXPECT_EQ(con::ScreenRow(25).substr(2, 27), "C:\\OPUS\\GONE is Missing    ");
  EXPECT_EQ(con::ScreenRow(8).substr(0, 10), "          ");
  EXPECT_EQ(con::WindowLeft(), 1);
  EXPECT_EQ(con::WindowTop(), 4);
  EXPECT_EQ(con::WindowRight(), 60);
}

TEST_F(BoardTest, CounterFollowsTheAreaLine) {
  board.SetUsers({{"Bob", 10}});
  board.AddArea(17, "A1");
  board.AddMessage("A1", 1, To("Bob"));
  // The jump from 1 to 123 shows that the counter gives message numbers and not how many files
  // were read.
  board.AddMessage("A1", 123, To("Bob"));
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  EXPECT_EQ(con::ScreenRow(8).substr(0, 24), "   17  C:\\OPUS\\A1  123  ");
}

TEST_F(BoardTest, MissingUserFileAborts) {
  board.AddArea(1, "A1");
  // An abort ends with code 0, so the message is what tells this apart from other endings.
  EXPECT_EQ(Run(indexer::RunCompile), 0);
  EXPECT_EQ(shell::AbortMessage, "User-File is Missing");
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.BBS"));
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.BBS"));
}

TEST_F(BoardTest, PartialLastUserRecordIsAUser) {
  // The second record is just four bytes long; the explicit length keeps the NUL that ends the
  // name.
  std::string users = testboard::UserRecord("Bob", 10) + std::string("Zed\0", 4);
  board.WriteFile("OPUS/USER.BBS", users);
  board.AddArea(1, "A1");
  board.AddMessage("A1", 1, To("Zed"));
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  EXPECT_EQ(indexer::UserCount, 2);
  EXPECT_EQ(indexer::UserTable[2].UserLevel, 2);  // the privilege byte it lacks is 0
  EXPECT_EQ(ReadIndex().mail, (std::vector<Mail>{{2, Key("Zed"), {{1, 1}}}}));
}

TEST_F(BoardTest, UnreadableBoardEndsWithTheErrorCode) {
  board.SetUsers({{"Bob", 10}});
  config::Config.SystemPath.Set("C:\\NOWHERE");
  EXPECT_EQ(Run(indexer::RunCompile), dos::kPathNotFound);
  // Run copies the offset of the run-time error address here, so a nonzero value shows that the
  // failure was reported with its site.
  EXPECT_NE(error_site, 0);
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.BBS"));

  // An area file too short to hold the 45 bytes that are read.
  config::Config.SystemPath.Set("C:\\OPUS");
  board.WriteFile("OPUS/SYSTEM1.BBS", std::string(20, '\0'));
  EXPECT_EQ(Run(indexer::RunCompile), dos::kReadPastEnd);
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.BBS"));
}

TEST_F(BoardTest, TooManyRecordsAbortsBeforeWriting) {
  // 32767 users, each given mail by one all-users message: 32767 mail
  // records and two records of areas do not fit.
  std::string users;
  std::string rec = testboard::UserRecord("U", 10);
  users.reserve(rec.size() * indexer::kMaxUsers);
  for (int i = 0; i < indexer::kMaxUsers; ++i) users += rec;
  board.WriteFile("OPUS/USER.BBS", users);
  board.AddArea(1, "A1");
  board.AddMessage("A1", 1, To("All-Users"));
  // Stands for an earlier index. The record count is checked before a temporary file is created,
  // so this content has to survive the abort.
  board.WriteFile("OPUS/VL3_Data.BBS", "old");
  config::Config.EnableToAll = 1;
  EXPECT_EQ(Run(indexer::RunCompile), 0);
  // One area, the end record and 32767 mail records make 32769, two over the limit named in the
  // message.
  EXPECT_NE(shell::AbortMessage.find("32767"), std::string::npos) << shell::AbortMessage;
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), "old");
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.BBS"));

  // One user more than the table holds.
  board.WriteFile("OPUS/USER.BBS", users + rec);
  EXPECT_EQ(Run(indexer::RunCompile), 0);
  EXPECT_EQ(shell::AbortMessage, "User-File holds more than 32767 users");
}

}  // namespace
}  // namespace indexer_test
