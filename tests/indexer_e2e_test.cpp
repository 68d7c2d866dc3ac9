// SPDX-License-Identifier: MIT
// COMPILE and UPDATE run by the built program on a small board: the index
// files it leaves, the screen, the endings, and a board left untouched.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "tests/testlib/board.h"
#include "tests/testlib/index_pair.h"

namespace {

namespace fs = std::filesystem;
using testboard::Area;
using testboard::Board;
using testboard::Key;
using testboard::Mail;

testboard::Message To(std::string_view to, uint16_t attribute = 0) {
  return testboard::MessageTo(to, attribute);
}

// Each test builds its own board and its own copy of vl3, so patched settings and changed files
// never carry over to another test. There is no SetUp: a test calls MakeBoard, or lays out its own
// files, before the first run.
class IndexerE2E : public ::testing::Test {
 protected:
  // Kept outside OPUS, the directory Snapshot walks, so a dump never counts as a change to the
  // board.
  std::string Dump() const { return board.Host("screen.dump"); }
  testboard::RunResult Vl3(const std::vector<std::string>& args) {
    return testboard::RunProgram(program, args, board.Host("OPUS"), {},
                                 {{"VL3_DRIVE_C", board.root()}, {"VL3_SCREEN_DUMP", Dump()}});
  }
  void Patch(size_t offset, char value) {
    testboard::PatchBlock(program, ".vl3cfg", offset, std::string(1, value));
  }
  // Reads the pair as it lies on disk now, so call it again after each run.
  testboard::Index Index() const {
    return testboard::Decode(board.ReadFile("OPUS/VL3_Data.BBS"),
                             board.ReadFile("OPUS/VL3_USER.BBS"));
  }

  // Every file of the board with its bytes and modification time, the
  // files the runs write excepted.
  std::map<std::string, std::pair<std::string, int64_t>> Snapshot() const {
    // Keyed by path from the board's root, such as "OPUS/Mail/Seven/1.msg", the form ReadFile
    // takes.
    std::map<std::string, std::pair<std::string, int64_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(board.Host("OPUS"))) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      if (name == "VL3_Data.BBS" || name == "VL3_USER.BBS" || name == "VL3_LOCK.LCK" ||
          name == "VL3.LOG")
        continue;
      struct stat st;
      stat(e.path().c_str(), &st);
      std::string rel = fs::relative(e.path(), board.root()).string();
      // The time is one count of nanoseconds: 2 s and 5 ns give 2000000005. Comparing it as well
      // as the bytes catches a file rewritten with the same content.
      files[rel] = {board.ReadFile(rel),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return files;
  }

  // Users Bob and Ann in user.bbs; area 7 (system7.bbs, its directory
  // named in capitals) and area 12 (SYSTEM12.BBS), message files in lower
  // and mixed case.
  void MakeBoard() {
    // The order matters: Bob's record comes first and Ann's second, and the expected mail lists
    // them as users 1 and 2.
    board.WriteFile("OPUS/user.bbs",
                    testboard::UserRecord("Bob", 10) + testboard::UserRecord("Ann", 10));
    board.WriteFile("OPUS/system7.bbs", testboard::AreaFileBytes(0xFE, "C:\\OPUS\\MAIL\\SEVEN\\"));
    board.MakeDir("OPUS/Mail/Seven");
    board.AddArea(12, "TWELVE", 0xFE, "SYSTEM12.BBS");
    board.WriteFile("OPUS/Mail/Seven/1.msg", testboard::MessageBytes(To("Bob")));
    // Leaves a gap from 2 to 11, so the 12 expected for this area is its highest message number,
    // not a count of its files.
    board.WriteFile("OPUS/Mail/Seven/12.msg", testboard::MessageBytes(To("Ann")));
    board.WriteFile("OPUS/TWELVE/2.Msg", testboard::MessageBytes(To("Bob")));
  }

  // Must stay declared before program, whose initializer uses board.root().
  Board board;
  std::string program = testboard::CopyProgram("vl3", board.root());
};

TEST_F(IndexerE2E, CompileIndexesTheBoardAndLeavesItAlone) {
  MakeBoard();
  auto before = Snapshot();
  auto r = Vl3({"compile", "5"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  auto x = Index();
  EXPECT_EQ(x.problems, "");
  EXPECT_EQ(x.areas, (std::vector<Area>{{7, 12, 0, "C:\\OPUS\\MAIL\\SEVEN"},
                                        {12, 2, 0, "C:\\OPUS\\TWELVE"}}));
  EXPECT_EQ(x.mail,
            (std::vector<Mail>{{1, Key("Bob"), {{7, 1}, {12, 2}}}, {2, Key("Ann"), {{7, 12}}}}));
  EXPECT_EQ(Snapshot(), before);

  auto d = testboard::ReadScreenDump(Dump());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.Text(63, 8, 9), "COMPILING");
  EXPECT_EQ(d.Attr(63, 8), 0x0E);
  EXPECT_EQ(d.Text(1, 8, 24), "   12  C:\\OPUS\\TWELVE  2");
  // The window's row 16: screen row 19.
  EXPECT_EQ(d.cursor_column, 1);
  EXPECT_EQ(d.cursor_row, 19);
}

TEST_F(IndexerE2E, MissingAreaDirectoryIsReported) {
  MakeBoard();
  // SYSTEM12.BBS stays and still names the directory, so the area is known but cannot be listed.
  board.Remove("OPUS/TWELVE");
  auto r = Vl3({"COMPILE"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto d = testboard::ReadScreenDump(Dump());
  EXPECT_EQ(d.Text(3, 25, 25), "C:\\OPUS\\TWELVE is Missing");
  // The missing area keeps its entry, with 0 as its highest message, and area 7 is indexed as
  // usual.
  EXPECT_EQ(Index().areas, (std::vector<Area>{{7, 12, 0, "C:\\OPUS\\MAIL\\SEVEN"},
                                              {12, 0, 0, "C:\\OPUS\\TWELVE"}}));
}

TEST_F(IndexerE2E, UpdateAddsDropsAndLogsInTheStartDirectory) {
  MakeBoard();
  Patch(0x706, 1);  // RescanOnUpdate
  Patch(0x709, 1);  // ActivateLog
  // UPDATE works on an existing index pair, so this run has to come first.
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  // Bob has read message 1 of area 7; new mail for both since.
  board.WriteFile("OPUS/Mail/Seven/1.msg", testboard::MessageBytes(To("Bob", 0x04)));
  board.WriteFile("OPUS/Mail/Seven/13.MSG", testboard::MessageBytes(To("Ann")));
  board.WriteFile("OPUS/TWELVE/3.msg", testboard::MessageBytes(To("Bob")));
  // The two files name different callers. Only Bob's mail holds a message since read, so its
  // removal below shows that "UPDATE 3" took the file for 3, not the one for R.
  board.SetLastUser('3', "Bob");
  board.SetLastUser('R', "Ann");
  // Taken after the edits above, so that only changes made by UPDATE itself would show.
  auto before = Snapshot();

  auto r = Vl3({"UPDATE", "3"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  auto x = Index();
  EXPECT_EQ(x.problems, "");
  EXPECT_EQ(x.areas, (std::vector<Area>{{7, 13, 0, "C:\\OPUS\\MAIL\\SEVEN"},
                                        {12, 3, 0, "C:\\OPUS\\TWELVE"}}));
  // Bob loses {7, 1} and gains {12, 3}; Ann gains {7, 13} although she is not the caller of this
  // run.
  EXPECT_EQ(x.mail, (std::vector<Mail>{{1, Key("Bob"), {{12, 2}, {12, 3}}},
                                       {2, Key("Ann"), {{7, 12}, {7, 13}}}}));
  EXPECT_EQ(Snapshot(), before);
  auto d = testboard::ReadScreenDump(Dump());
  EXPECT_EQ(d.Text(63, 8, 8), "UPDATING");
  std::string log = board.ReadFile("OPUS/VL3.LOG");
  // Without its first letter the word matches in either case.
  EXPECT_NE(log.find("pdate"), std::string::npos) << log;
}

TEST_F(IndexerE2E, AbortEndings) {
  struct Ending {
    std::vector<std::string> args;
    std::string message;
  };
  board.SetUsers({{"Bob", 10}});
  Patch(0x706, 1);  // RescanOnUpdate
  // The order matters: the first UPDATE finds no index, COMPILE then writes one, and the second
  // UPDATE gets far enough to miss the last-caller file. An empty message marks a run that is
  // checked for its exit code alone.
  const Ending endings[] = {
      {{"UPDATE"}, "VELLOTAR 3\xC3\x9F Data Files Missing - Compile first"},
      {{"COMPILE"}, ""},
      {{"UPDATE"}, "LASTUSER.BBS  -  File Not Found"},
  };
  for (const Ending& e : endings) {
    auto r = Vl3(e.args);
    EXPECT_EQ(r.exit_code, 0) << e.args[0] << r.err;
    if (e.message.empty()) continue;
    EXPECT_NE(r.out.find("\n" + e.message + " "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VELLOTAR 3\xC3\x9F ABORTED"), std::string::npos) << r.out;
  }
  // Both spellings go, so that no user file is left under either name.
  board.Remove("OPUS/USER.BBS");
  board.Remove("OPUS/user.bbs");
  auto r = Vl3({"COMPILE"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("User-File is Missing"), std::string::npos) << r.out;
}

TEST_F(IndexerE2E, UnreadableAreaFileIsARunTimeError) {
  board.SetUsers({{"Bob", 10}});
  board.WriteFile("OPUS/SYSTEM3.BBS", "short");
  auto r = Vl3({"COMPILE"});
  EXPECT_EQ(r.exit_code, 100) << r.out;
  EXPECT_NE(r.out.find("Runtime error 100 at"), std::string::npos) << r.out;
  // Nothing was compiled on this board before, so the failed run itself must leave no index file.
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.BBS"));
}

}  // namespace
