// SPDX-License-Identifier: MIT
// VL3's command shell as the sysop meets it: start-up screen, usage
// text, command words, Abort and the activity log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "tests/testlib/board.h"

namespace {

using testboard::Board;
using testboard::RunProgram;

class ShellTest : public ::testing::Test {
 protected:
  std::string Dump() const { return board_.Host("screen.dump"); }
  testboard::RunResult Vl3(const std::vector<std::string>& args, const std::string& input = {}) {
    return RunProgram(program_, args, board_.Host("OPUS"), input,
                      {{"VL3_DRIVE_C", board_.root()}, {"VL3_SCREEN_DUMP", Dump()}});
  }
  void EnableLog() { testboard::PatchBlock(program_, ".vl3cfg", 0x709, "\x01"); }

  Board board_;
  std::string program_ = testboard::CopyProgram("vl3", board_.root());
};

TEST_F(ShellTest, NoArgumentShowsTheStartUpBoxAndUsage) {
  auto r = Vl3({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto d = testboard::ReadScreenDump(Dump());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.Text(75, 2, 5), "┌───┐");
  EXPECT_EQ(d.Text(75, 3, 5), "│   │");
  EXPECT_EQ(d.Text(75, 15, 5), "└───┘");
  // The title runs down the box, one character a row.
  std::string title;
  for (int row = 4; row <= 14; ++row) title += d.Text(77, row, 1);
  EXPECT_EQ(title, "VELLOTAR 3ß");
  EXPECT_EQ(d.Attr(77, 4), 0x0B);
  EXPECT_EQ(d.Attr(75, 2), 0x0F);
  struct Line {
    int column, row;
    uint8_t attr;
    const char* text;
  };
  const Line lines[] = {
      {4, 4, 0x0F, "- Compile   Creates Message base indexes"},
      {4, 5, 0x0F, "- Update    Refreshes Message base Indexes"},
      {4, 6, 0x0F, "- Install   Configure VELLOTAR options"},
      {2, 8, 0x0E, "VL3 [Compile] [Update] [Install] [InstallB] [Getmail] [TaskNo]"},
      {4, 10, 0x0F, "- InstallB  Configure Vellotar options. Use BIOS"},
      {4, 11, 0x0F, "- Getmail   Get Current Mail waiting"},
      {4, 12, 0x0F, "- TaskNo    Optional Task Number Support"},
  };
  for (const Line& l : lines) {
    std::string text = l.text;
    EXPECT_EQ(d.Text(l.column, l.row, static_cast<int>(text.size())), text);
    EXPECT_EQ(d.Attr(l.column, l.row), l.attr) << text;
  }
  EXPECT_EQ(d.cursor_column, 1);
  EXPECT_EQ(d.cursor_row, 16);
  // Off a terminal the screen's text is what the program prints.
  EXPECT_NE(r.out.find("- Getmail   Get Current Mail waiting"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_FALSE(board_.Exists("OPUS/VL3.LOG"));
}

TEST_F(ShellTest, UnrecognisedWordsShowTheUsageAfterCutting) {
  for (const char* word : {"COMPILE12", "getmails", "HELP", "-h"}) {
    auto r = Vl3({word});
    EXPECT_EQ(r.exit_code, 0) << word;
    auto d = testboard::ReadScreenDump(Dump());
    EXPECT_EQ(d.Text(2, 8, 3), "VL3") << word;
  }
}

TEST_F(ShellTest, NormalEndIsLoggedWithoutACommandName) {
  EnableLog();
  auto r = Vl3({});
  EXPECT_EQ(r.exit_code, 0);
  std::string log = board_.ReadFile("OPUS/VL3.LOG");
  EXPECT_TRUE(std::regex_match(
      log, std::regex("& \\d\\d [A-Z][a-z]{2} \\d\\d:\\d\\d:\\d\\d VL_3  Normal Termination\r\n")))
      << log;
}

TEST_F(ShellTest, AbortPrintsTheMessageAndIsLoggedWithIt) {
  EnableLog();
  auto r = Vl3({"compile"});  // no user file on this board
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("User-File is Missing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VELLOTAR 3ß ABORTED"), std::string::npos) << r.out;
  std::string log = board_.ReadFile("OPUS/VL3.LOG");
  EXPECT_NE(log.find(" VL_3 Compile User-File is Missing\r\n"), std::string::npos) << log;
}

TEST_F(ShellTest, RunTimeErrorIsReportedAndLoggedWithItsCode) {
  EnableLog();
  board_.SetUsers({{"Sysop", 0x0A}});
  // SystemPath C:\OPUS cannot be entered: the run stops with code 3.
  testboard::PatchBlock(program_, ".vl3cfg", 0x600,
                        std::string("\x09"
                                    "C:\\NOWHER",
                                    10));
  auto r = Vl3({"COMPILE"});
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_TRUE(
      std::regex_search(r.err, std::regex("Runtime error 003 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
      << r.err;
  std::string log = board_.ReadFile("OPUS/VL3.LOG");
  EXPECT_TRUE(
      std::regex_search(log, std::regex(" VL_3 Error Compile   3 has Occurred at \\d+:\\d+\r\n")))
      << log;
}

TEST_F(ShellTest, BreakEndsWith255AndIsLogged) {
  EnableLog();
  // The editor waits for keys; the end of scripted input is a Ctrl-Break.
  auto r = Vl3({"Install"}, "");
  EXPECT_EQ(r.exit_code, 255);
  std::string log = board_.ReadFile("OPUS/VL3.LOG");
  EXPECT_NE(log.find(" VL_3 Error GetMail 255 has Occurred at 0:0\r\n"), std::string::npos) << log;
}

TEST_F(ShellTest, InstallLeavesTheCompanionsEntryThenItsOwn) {
  EnableLog();
  std::string companion = testboard::CopyProgram("getvl3", board_.root());
  testboard::PatchBlock(companion, ".getvl3cfg", 0xA6, "\x01");
  // A directory of that name in the current directory is no program.
  board_.MakeDir("OPUS/GETVL3");
  // Leave the editor without saving: the companion finds no data file.
  auto r = Vl3({"Install"}, "\x1b\x1b");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string log = board_.ReadFile("OPUS/VL3.LOG");
  EXPECT_TRUE(std::regex_match(
      log,
      std::regex(
          "(& \\d\\d [A-Z][a-z]{2} \\d\\d:\\d\\d:\\d\\d VL_3 GetMail Normal Termination\r\n){2}")))
      << log;
}

// Logging on in VL3 only: the save carries the flag to the companion, whose
// install run then logs too.
TEST_F(ShellTest, InstallWithLoggingOnLeavesTwoEntriesThroughTheSavedFlag) {
  EnableLog();
  testboard::CopyProgram("getvl3", board_.root());
  auto r = Vl3({"Install"}, "\x1b\r");  // straight to the closing prompt, then save
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("GETVL3.EXE installed succesfully"), std::string::npos) << r.out;
  std::string log = board_.ReadFile("OPUS/VL3.LOG");
  EXPECT_TRUE(std::regex_match(
      log,
      std::regex(
          "(& \\d\\d [A-Z][a-z]{2} \\d\\d:\\d\\d:\\d\\d VL_3 GetMail Normal Termination\r\n){2}")))
      << log;
}

// A GETVL3.EXE left over from the DOS board (and a script-less file of the
// other name) cannot run here: the search goes on to the Linux companion
// beside VL3.  Without one the screen says where the settings wait.
TEST_F(ShellTest, CompanionSearchSkipsFilesThatAreNoLinuxPrograms) {
  const std::string dos_exe = board_.Host("OPUS/GETVL3.EXE");
  testboard::WriteBytes(
      dos_exe, std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10) + std::string(500, '\0'));
  chmod(dos_exe.c_str(), 0755);
  const std::string text = board_.Host("OPUS/getvl3");
  testboard::WriteBytes(text, "rem GETVL3 INSTALL\r\n");
  chmod(text.c_str(), 0755);

  auto r = Vl3({"Install"}, "\x1b\r");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Getvl3 not started"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("GETVL3.DAT"), std::string::npos) << r.out;
  EXPECT_TRUE(board_.Exists("OPUS/GETVL3.DAT"));
  auto d = testboard::ReadScreenDump(Dump());
  ASSERT_TRUE(d.ok);
  const std::string said =
      "Getvl3 not started: settings left in GETVL3.DAT; run getvl3 Install here";
  EXPECT_EQ(d.Text(1, 1, 80), said + std::string(80 - said.size(), ' '));

  const std::string companion = testboard::CopyProgram("getvl3", board_.root());
  const std::string before = testboard::ReadBytes(companion);
  r = Vl3({"Install"}, "\x1b\r");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("GETVL3.EXE installed succesfully"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not started"), std::string::npos) << r.out;
  EXPECT_FALSE(board_.Exists("OPUS/GETVL3.DAT"));
  EXPECT_EQ(testboard::ReadBytes(companion).size(), before.size());
  EXPECT_EQ(testboard::ReadBytes(dos_exe).substr(0, 2), "MZ");
}

}  // namespace
