// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "indexer/board_fixture_for_test.h"
#include "indexer/index_files.h"
#include "indexer/tables.h"
#include "platform/dos/dos_error.h"

namespace indexer_test {
namespace {

std::vector<std::string> Names(const std::string& host_dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(host_dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class IndexFilesTest : public BoardTest {
 protected:
  void SetUp() override {
    board.SetUsers({{"Bob", 10}});
    board.AddArea(1, "A1");
    board.AddMessage("A1", 1, To("Bob"));
  }
};

TEST_F(IndexFilesTest, ReplacesOldFilesWhateverTheirCase) {
  board.WriteFile("OPUS/vl3_data.bbs", "old data");
  board.WriteFile("OPUS/Vl3_User.Bbs", "old users");
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  std::vector<std::string> names = Names(board.Host("OPUS"));
  // The writers' lock file stays beside the pair.
  EXPECT_EQ(names, (std::vector<std::string>{"A1", "SYSTEM1.BBS", "USER.BBS", "VL3_LOCK.LCK",
                                             "Vl3_User.Bbs", "vl3_data.bbs"}));
  Index x = Decode(board.ReadFile("OPUS/vl3_data.bbs"), board.ReadFile("OPUS/Vl3_User.Bbs"));
  EXPECT_EQ(x.problems, "");
  EXPECT_EQ(x.mail, (std::vector<Mail>{{1, Key("Bob"), {{1, 1}}}}));
}

TEST_F(IndexFilesTest, FailedWriteLeavesTheOldPairWhole) {
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
  board.AddMessage("A1", 2, To("Bob"));
  // The user index's temporary name is taken by a directory: its creation
  // fails after the data file's temporary file was written.
  board.MakeDir("OPUS/VL3_USER.$$$");
  EXPECT_NE(Run(indexer::RunCompile), -1);
  EXPECT_NE(error_site, 0);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), data);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_USER.BBS"), users);
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.$$$"));

  // Nor is that directory taken for the user index of a run cut off
  // between its renames when no user index stands.
  ASSERT_EQ(::unlink(board.Host("OPUS/VL3_USER.BBS").c_str()), 0);
  EXPECT_NE(Run(indexer::RunCompile), -1);
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.BBS"));
  EXPECT_TRUE(board.Exists("OPUS/VL3_USER.$$$"));
}

TEST_F(IndexFilesTest, UserIndexLeftBetweenTheRenamesIsPutInPlaceFirst) {
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  const std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
  // A run killed between its two renames: the new data file in place, the
  // new user index under its temporary name beside the old one.
  board.WriteFile("OPUS/VL3_USER.$$$", users);
  board.WriteFile("OPUS/VL3_USER.BBS", "old users");
  // The next UPDATE puts it in place before it reads, even when it then
  // aborts (here: the refresh finds no last-caller file).
  config::Config.RescanOnUpdate = 1;
  SetArgs({"UPDATE"});
  EXPECT_EQ(Run(indexer::RunUpdate), 0);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_USER.BBS"), users);
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.$$$"));

  // Beside a temporary data file the user index there may be unfinished.
  board.WriteFile("OPUS/VL3_Data.$$$", "partial");
  board.WriteFile("OPUS/VL3_USER.$$$", "partial");
  EXPECT_EQ(Run(indexer::RunUpdate), 0);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_USER.BBS"), users);
}

TEST_F(IndexFilesTest, OutputPathMissingIsARunTimeError) {
  config::Config.OutputPath.Set("C:\\NOWHERE");
  EXPECT_EQ(Run(indexer::RunCompile), dos::kPathNotFound);
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.BBS"));
}

TEST_F(IndexFilesTest, ReadBackAndWriteAgainGivesTheSameFiles) {
  board.SetUsers({{"Bob", 10}, {"Ann", 0xFE}});
  board.AddArea(2, "A2", 0xFF);
  for (int i = 1; i <= 60; ++i) board.AddMessage("A2", i, To(i % 3 ? "Bob" : "Ann"));
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  std::string users = board.ReadFile("OPUS/VL3_USER.BBS");

  indexer::InitIndexer();
  indexer::ReadIndexFiles();
  EXPECT_EQ(indexer::AreaTable[2].HighMsg, 61);  // the next scan's first number
  EXPECT_EQ(indexer::AreaTable[2].AreaLevel, 257);
  indexer::UserTable[1].UserKey = {'B', 'o', 'b'};
  indexer::UserTable[2].UserKey = {'A', 'n', 'n'};
  --indexer::MailCount;
  // Unscanned areas keep their marks, so a plain rewrite changes nothing.
  indexer::WriteIndexFiles();
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), data);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_USER.BBS"), users);
}

struct NameCase {
  const char* name;
  int area, msg;
};

TEST(FileNames, AreaAndMessageNumbers) {
  const NameCase cases[] = {
      {"SYSTEM7.BBS", 7, 0},  {"SYSTEM07.BBS", 7, 0},   {"SYSTEM42.BBS", 42, 0},
      {"SYSTEM.BBS", 0, 0},   {"system9.bbs", 9, 0},    {"SYSTEMA1.BBS", 0, 0},
      {"SYSTEM-1.BBS", 0, 0}, {"SYSTEM123.BBS", 12, 0}, {"1.MSG", 0, 1},
      {"12.msg", 0, 12},      {"0007.MSG", 0, 7},       {"9998.MSG", 0, 9998},
      {"9999.MSG", 0, 0},     {"65536.MSG", 0, 0},      {"99999999999.MSG", 0, 0},
      {".MSG", 0, 0},         {"-5.MSG", 0, 0},         {"1 2.MSG", 0, 0},
  };
  for (const NameCase& c : cases) {
    if (c.area || std::string(c.name).rfind("SYSTEM", 0) == 0 ||
        std::string(c.name).rfind("system", 0) == 0)
      EXPECT_EQ(indexer::AreaNumberFromName(c.name), c.area) << c.name;
    else
      EXPECT_EQ(indexer::MsgNumberFromName(c.name), c.msg) << c.name;
  }
}

TEST(FileNames, AreaPathDropsTerminatorAndBackslash) {
  auto path = [](std::string bytes) {
    indexer::OpusAreaRecord r{};
    std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 40), r.MsgPath);
    return indexer::AreaMsgPath(r);
  };
  EXPECT_EQ(path(std::string("C:\\OPUS\\A1\\\0", 12)), "C:\\OPUS\\A1");
  EXPECT_EQ(path(std::string("\\\0", 2)), "");
  EXPECT_EQ(path(std::string("", 0)), "");
  EXPECT_EQ(path(std::string(40, 'x')), "");  // no terminator in the field
  EXPECT_EQ(path(std::string(39, 'x') + '\0'), std::string(38, 'x'));
}

TEST(LevelCodes, UserAndArea) {
  EXPECT_EQ(indexer::UserLevelCode(0xFE), 0);
  EXPECT_EQ(indexer::UserLevelCode(0xFF), 1);
  EXPECT_EQ(indexer::UserLevelCode(10), 12);
  EXPECT_EQ(indexer::AreaLevelCode(0xFE), 0);
  EXPECT_EQ(indexer::AreaLevelCode(0xFF), 257);
  EXPECT_EQ(indexer::AreaLevelCode(0), 2);
}

}  // namespace
}  // namespace indexer_test
