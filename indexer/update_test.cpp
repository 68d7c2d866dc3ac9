// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "indexer/board_fixture_for_test.h"
#include "indexer/update.h"

namespace indexer_test {
namespace {

constexpr uint16_t kRecd = 0x04;
const std::string kMissing = "VELLOTAR 3\xE1 Data Files Missing - Compile first";
const std::string kDamaged = "VELLOTAR 3\xE1 Data Files Damaged - Compile first";

class UpdateTest : public BoardTest {
 protected:
  // Bob and Ann; area 1 with 1 to Bob, 2 to Ann, 3 to Bob; compiled.
  void Compile() {
    board.SetUsers({{"Bob", 10}, {"Ann", 10}});
    board.AddArea(1, "A1");
    board.AddMessage("A1", 1, To("Bob"));
    board.AddMessage("A1", 2, To("Ann"));
    board.AddMessage("A1", 3, To("Bob"));
    ASSERT_EQ(Run(indexer::RunCompile), -1);
    SetArgs({"UPDATE"});
  }
};

TEST_F(UpdateTest, BeforeCompileAborts) {
  board.SetUsers({{"Bob", 10}});
  EXPECT_EQ(Run(indexer::RunUpdate), 0);
  EXPECT_EQ(shell::AbortMessage, kMissing);
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.BBS"));
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.BBS"));
}

TEST_F(UpdateTest, AddsNewMessagesAfterTheOldAndKeepsUnscannedMarks) {
  board.SetUsers({{"Bob", 10}, {"Ann", 10}});
  board.AddArea(1, "A1");
  board.AddArea(2, "A2");
  board.AddArea(3, "A3");
  board.Remove("OPUS/A3");
  board.AddMessage("A1", 1, To("Bob"));
  board.AddMessage("A1", 2, To("Ann"));
  board.AddMessage("A2", 1, To("Ann"));
  ASSERT_EQ(Run(indexer::RunCompile), -1);

  // A user joins at the end, area 3 appears, area 2 is left out now.
  board.SetUsers({{"Bob", 10}, {"Ann", 10}, {"Cid", 10}});
  board.AddMessage("A1", 3, To("Ann"));
  board.AddMessage("A1", 4, To("Cid"));
  board.AddMessage("A2", 2, To("Bob"));
  board.MakeDir("OPUS/A3");
  board.AddMessage("A3", 1, To("Bob"));
  config::Config.ExcludeAreas = 1;
  config::Config.AreaList.chars[0] = 2;
  SetArgs({"UPDATE"});
  ASSERT_EQ(Run(indexer::RunUpdate), -1);

  Index x = ReadIndex();
  EXPECT_EQ(x.problems, "");
  EXPECT_EQ(x.areas,
            (std::vector<Area>{
                {1, 4, 0, "C:\\OPUS\\A1"}, {2, 1, 0, "C:\\OPUS\\A2"}, {3, 1, 0, "C:\\OPUS\\A3"}}));
  EXPECT_EQ(x.mail, (std::vector<Mail>{{1, Key("Bob"), {{1, 1}, {3, 1}}},
                                       {2, Key("Ann"), {{1, 2}, {2, 1}, {1, 3}}},
                                       {3, Key("Cid"), {{1, 4}}}}));

  // Nothing new: the same files again, with the area left out unchanged.
  std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), data);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_USER.BBS"), users);
}

TEST_F(UpdateTest, LowerTopIsStoredAndScannedAgainLater) {
  Compile();
  board.Remove("OPUS/A1/3.MSG");
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_EQ(ReadIndex().areas[0].high, 2);
  board.AddMessage("A1", 3, To("Ann"));
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  Index x = ReadIndex();
  EXPECT_EQ(x.areas[0].high, 3);
  // Bob keeps the entry for the old message 3; Ann gets the new one.
  EXPECT_EQ(x.mail, (std::vector<Mail>{{1, Key("Bob"), {{1, 1}, {1, 3}}},
                                       {2, Key("Ann"), {{1, 2}, {1, 3}}}}));
}

TEST_F(UpdateTest, WritesAlwaysEvenWithoutMail) {
  board.SetUsers({{"Bob", 10}});
  board.AddArea(1, "A1");
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  board.Remove("OPUS/VL3_USER.BBS");
  board.AddMessage("A1", 1, To("Nobody"));
  board.AddMessage("A1", 2, To("Bob"));
  SetArgs({"UPDATE"});
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  Index x = ReadIndex();
  EXPECT_EQ(x.problems, "");
  EXPECT_EQ(x.areas[0].high, 2);
  EXPECT_EQ(x.mail, (std::vector<Mail>{{1, Key("Bob"), {{1, 2}}}}));
}

struct RefreshCase {
  const char* name;
  std::vector<std::string> args;
  std::map<char, std::string> last_callers;  // task letter -> name
  bool rescan, check_rcvd;
  std::vector<std::pair<int, int>> bob, ann;  // after the UPDATE
  std::string abort;                          // expected Abort message, "" for none
  bool no_caller = false;                     // VL3_NO_CALLER set, as the watcher does
};

class RefreshCases : public UpdateTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshCases, DropsOnlyTheLastCallersReceivedMail) {
  const RefreshCase& c = GetParam();
  Compile();
  // Since the COMPILE, Bob read message 1, Ann read 2, and a new message
  // to Ann came in that is already received (the last one scanned).
  board.AddMessage("A1", 1, To("Bob", kRecd));
  board.AddMessage("A1", 2, To("Ann", kRecd));
  board.AddMessage("A1", 4, To("Ann"));
  board.AddMessage("A1", 5, To("Bob", kRecd));
  for (const auto& [letter, name] : c.last_callers) board.SetLastUser(letter, name);
  config::Config.RescanOnUpdate = c.rescan;
  config::Config.CheckRcvdMail = c.check_rcvd;
  SetArgs(c.args);
  std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  std::string users = board.ReadFile("OPUS/VL3_USER.BBS");

  if (c.no_caller) setenv("VL3_NO_CALLER", "1", 1);
  int code = Run(indexer::RunUpdate);
  unsetenv("VL3_NO_CALLER");
  if (!c.abort.empty()) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shell::AbortMessage, c.abort);
    EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), data);
    EXPECT_EQ(board.ReadFile("OPUS/VL3_USER.BBS"), users);
    return;
  }
  ASSERT_EQ(code, -1);
  EXPECT_EQ(end_dir, "C:\\OPUS");
  Index x = ReadIndex();
  EXPECT_EQ(x.problems, "");
  std::vector<Mail> want;
  if (!c.bob.empty()) want.push_back({1, Key("Bob"), c.bob});
  if (!c.ann.empty()) want.push_back({2, Key("Ann"), c.ann});
  EXPECT_EQ(x.mail, want);
}

INSTANTIATE_TEST_SUITE_P(
    Board, RefreshCases,
    ::testing::Values(
        RefreshCase{"LastUser",
                    {"UPDATE"},
                    {{'R', "Bob"}, {'3', "Ann"}},
                    true,
                    true,
                    {{1, 3}},
                    {{1, 2}, {1, 4}},
                    ""},
        RefreshCase{"TaskThree",
                    {"UPDATE", "3"},
                    {{'R', "Bob"}, {'3', "Ann"}},
                    true,
                    true,
                    {{1, 1}, {1, 3}},
                    {{1, 4}},
                    ""},
        RefreshCase{"TaskTwelveReadsTaskOne",
                    {"UPDATE", "12"},
                    {{'1', "Ann"}},
                    true,
                    true,
                    {{1, 1}, {1, 3}},
                    {{1, 4}},
                    ""},
        RefreshCase{"UnknownCallerDropsNothing",
                    {"UPDATE"},
                    {{'R', "Zed"}},
                    true,
                    true,
                    {{1, 1}, {1, 3}},
                    {{1, 2}, {1, 4}},
                    ""},
        RefreshCase{
            "RescanOff", {"UPDATE"}, {}, false, true, {{1, 1}, {1, 3}}, {{1, 2}, {1, 4}}, ""},
        // Unchecked: the new messages come in marked, nothing is dropped.
        RefreshCase{"RcvdNotChecked",
                    {"UPDATE"},
                    {{'R', "Bob"}},
                    true,
                    false,
                    {{1, 1}, {1, 3}, {1, 10004}},
                    {{1, 2}, {1, 10003}},
                    ""},
        RefreshCase{"LastCallerFileMissing",
                    {"UPDATE", "7"},
                    {{'R', "Bob"}},
                    true,
                    true,
                    {},
                    {},
                    "LASTUSE7.BBS  -  File Not Found"},
        // Asked for the new messages only: no last-caller file is read.
        RefreshCase{"NoCallerReadsNoLastCallerFile",
                    {"UPDATE", "7"},
                    {{'R', "Bob"}},
                    true,
                    true,
                    {{1, 1}, {1, 3}},
                    {{1, 2}, {1, 4}},
                    "",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateTest, RefreshKeepsEntriesWhoseMessageIsGone) {
  Compile();
  board.Remove("OPUS/A1/1.MSG");
  board.AddMessage("A1", 3, To("Bob", kRecd));
  board.SetLastUser('R', "Bob");
  config::Config.RescanOnUpdate = 1;
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_EQ(ReadIndex().mail,
            (std::vector<Mail>{{1, Key("Bob"), {{1, 1}}}, {2, Key("Ann"), {{1, 2}}}}));
  EXPECT_EQ(end_dir, "C:\\OPUS");
}

// An entry indexed while Recd went unexamined carries a marked number; a
// file that happens to bear that number lies beyond the message numbers
// the indexer looks at and does not drop the entry.
TEST_F(UpdateTest, RefreshLeavesMarkedEntriesAlone) {
  config::Config.CheckRcvdMail = 0;
  Compile();
  board.AddMessage("A1", 10000, To("Bob", kRecd));
  board.SetLastUser('R', "Bob");
  config::Config.CheckRcvdMail = 1;
  config::Config.RescanOnUpdate = 1;
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_EQ(ReadIndex().mail, (std::vector<Mail>{{1, Key("Bob"), {{1, 10000}, {1, 10002}}},
                                                 {2, Key("Ann"), {{1, 10001}}}}));
  EXPECT_EQ(end_dir, "C:\\OPUS");
}

// "Christopher A" shares the first 12 letters with "Christopher B": the
// refresh must drop A's received mail, never B's.
TEST_F(UpdateTest, RefreshFindsTheCallerByWholeName) {
  board.SetUsers({{"Christopher A", 10}, {"Christopher B", 10}});
  board.AddArea(1, "A1");
  board.AddMessage("A1", 1, To("Christopher A"));
  board.AddMessage("A1", 2, To("Christopher B"));
  board.AddMessage("A1", 3, To("All-Users"));
  config::Config.EnableToAll = 1;
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  for (int n : {1, 2})
    board.AddMessage("A1", n, To(n == 1 ? "Christopher A" : "Christopher B", kRecd));
  board.AddMessage("A1", 3, To("All-Users", kRecd));
  board.SetLastUser('R', "Christopher A");
  config::Config.RescanOnUpdate = 1;
  SetArgs({"UPDATE"});
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_EQ(ReadIndex().mail, (std::vector<Mail>{{2, Key("Christopher B"), {{1, 2}, {1, 3}}}}));
}

TEST_F(UpdateTest, RefreshLooksAtTheLaterOfTwoEqualNames) {
  board.SetUsers({{"Ann", 10}, {"Ann", 10}});
  board.AddArea(1, "A1");
  board.AddMessage("A1", 1, To("Ann"));
  board.AddMessage("A1", 2, To("All-Users"));
  config::Config.EnableToAll = 1;
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  board.AddMessage("A1", 1, To("Ann", kRecd));
  board.AddMessage("A1", 2, To("All-Users", kRecd));
  board.SetLastUser('R', "Ann");
  config::Config.RescanOnUpdate = 1;
  SetArgs({"UPDATE"});
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_EQ(ReadIndex().mail, (std::vector<Mail>{{1, Key("Ann"), {{1, 1}, {1, 2}}}}));
}

// The sysop purges Bob and packs the user file: Cid moves up to Bob's
// number.  The mail read back must not hand Bob's private message to Cid;
// UPDATE sees the changed key and indexes the board afresh.
TEST_F(UpdateTest, PackedUserFileRebuildsTheIndex) {
  const char* const kNote = "User-File has changed - Compiling all areas";
  board.SetUsers({{"Ann", 10}, {"Bob", 10}, {"Cid", 10}});
  board.AddArea(1, "A1");
  board.AddMessage("A1", 1, To("Ann"));
  board.AddMessage("A1", 2, To("Bob"));
  board.AddMessage("A1", 3, To("Cid"));
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  SetArgs({"UPDATE"});

  // A user who joins at the end moves nobody: nothing to rebuild.
  board.SetUsers({{"Ann", 10}, {"Bob", 10}, {"Cid", 10}, {"Dee", 10}});
  con::ResetForTest();
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_EQ(con::ScreenText().find(kNote), std::string::npos);

  board.SetUsers({{"Ann", 10}, {"Cid", 10}, {"Dee", 10}});
  board.AddMessage("A1", 4, To("Dee"));
  con::ResetForTest();
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_NE(con::ScreenText().find(kNote), std::string::npos);
  Index x = ReadIndex();
  EXPECT_EQ(x.problems, "");
  EXPECT_EQ(x.mail,
            (std::vector<Mail>{
                {1, Key("Ann"), {{1, 1}}}, {2, Key("Cid"), {{1, 3}}}, {3, Key("Dee"), {{1, 4}}}}));
  EXPECT_EQ(x.areas, (std::vector<Area>{{1, 4, 0, "C:\\OPUS\\A1"}}));
}

// Without a user index to vouch for the records read back, UPDATE cannot
// tell whose mail they are.
TEST_F(UpdateTest, MissingUserIndexRebuildsTheIndex) {
  Compile();
  board.Remove("OPUS/VL3_USER.BBS");
  board.SetUsers({{"Ann", 10}, {"Bob", 10}});
  ASSERT_EQ(Run(indexer::RunUpdate), -1);
  EXPECT_EQ(ReadIndex().mail,
            (std::vector<Mail>{{2, Key("Bob"), {{1, 1}, {1, 3}}}, {1, Key("Ann"), {{1, 2}}}}));
}

TEST_F(UpdateTest, TaskLetterIsTheFirstCharacterAsTyped) {
  SetArgs({"UPDATE"});
  EXPECT_EQ(indexer::TaskLetter(), 'R');
  SetArgs({"update", "b2"});
  EXPECT_EQ(indexer::TaskLetter(), 'b');
}

// A damaged data file ends with a clear message and leaves both files.
struct DamageCase {
  const char* name;
  void (*damage)(std::string* data);
};

void SetInt16(std::string* s, size_t at, int v) {
  (*s)[at] = static_cast<char>(v & 0xFF);
  (*s)[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

class DamageCases : public UpdateTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageCases, AbortsAndWritesNothing) {
  Compile();
  std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  ASSERT_EQ(data.size(), 4u * 154);  // area, end, Bob, Ann
  GetParam().damage(&data);
  board.WriteFile("OPUS/VL3_Data.BBS", data);
  std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
  EXPECT_EQ(Run(indexer::RunUpdate), 0);
  EXPECT_EQ(shell::AbortMessage, kDamaged);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), data);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_USER.BBS"), users);
}

INSTANTIATE_TEST_SUITE_P(
    Board, DamageCases,
    ::testing::Values(
        DamageCase{"AreaNoZero", [](std::string* d) { SetInt16(d, 54, 0); }},
        DamageCase{"AreaNo100", [](std::string* d) { SetInt16(d, 54, 100); }},
        DamageCase{"NegativeHighMsg", [](std::string* d) { SetInt16(d, 0, -3); }},
        DamageCase{"MsgCount51", [](std::string* d) { SetInt16(d, 2 * 154 + 2, 51); }},
        DamageCase{"MsgCountNegative", [](std::string* d) { SetInt16(d, 3 * 154 + 2, -1); }},
        DamageCase{"EntryAreaOutside",
                   [](std::string* d) { (*d)[2 * 154 + 4] = static_cast<char>(200); }},
        DamageCase{"UserNoZero", [](std::string* d) { SetInt16(d, 3 * 154, 0); }},
        DamageCase{"NoEndRecord", [](std::string* d) { d->resize(154); }},
        DamageCase{"PartialRecord", [](std::string* d) { d->append(10, 'x'); }},
        DamageCase{"Empty", [](std::string* d) { d->clear(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace indexer_test
