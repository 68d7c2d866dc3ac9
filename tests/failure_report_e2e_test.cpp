// SPDX-License-Identifier: MIT
// The usual set-up mistakes, made on purpose: every run-time error and
// every abort also leaves one line on standard error that names the
// program, the command, the DOS path, the Linux path it mapped to and the
// system's reason, while the screen, the exit code and the log stay as
// they were.  Drive mappings are checked and anchored at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/testlib/board.h"

namespace {

using testboard::Board;

class FailureReportE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    board.SetUsers({{"Jo Caller", 0xFE}, {"Sysop", 0x0A}});
    board.AddArea(1, "MAIL");
    testboard::Message m;
    m.to = "Jo Caller";
    board.AddMessage("MAIL", 1, m);
    board.SetLastUser('1', "Jo Caller");
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail\r\n");
  }
  testboard::RunResult Run(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env = {}) {
    return testboard::RunProgram(program, args, board.Host("OPUS"), {}, env);
  }
  // A path setting of vl3 (offset in its block), as the editor stores it.
  void SetPath(size_t offset, const std::string& path) {
    testboard::PatchBlock(vl3, ".vl3cfg", offset,
                          std::string(1, static_cast<char>(path.size())) + path);
  }

  Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());
};

constexpr size_t kOutputPath = 0x100;
constexpr size_t kUserFile = 0x500;

TEST_F(FailureReportE2E, MissingUserFileNamesBothPaths) {
  board.Remove("OPUS/USER.BBS");
  const testboard::RunResult r = Run(vl3, {"COMPILE"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("User-File is Missing"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "vl3: COMPILE: cannot open C:\\Opus\\USER.BBS (" + board.Host("OPUS/USER.BBS") +
                       "): No such file or directory\n");
}

TEST_F(FailureReportE2E, UnmappedDriveSaysWhichVariableToSet) {
  SetPath(kUserFile, "D:\\OPUS\\USER");
  const testboard::RunResult r = Run(vl3, {"UPDATE", "1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("User-File is Missing"), std::string::npos) << r.out;
  EXPECT_EQ(
      r.err,
      "vl3: UPDATE: cannot open D:\\OPUS\\USER.BBS: drive D: is not mapped (set VL3_DRIVE_D)\n");
}

TEST_F(FailureReportE2E, MissingOutputDirectoryIsARunTimeErrorWithItsPaths) {
  SetPath(kOutputPath, "C:\\OPUS\\OUT");
  const testboard::RunResult r = Run(vl3, {"COMPILE"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find("Runtime error 003 at "), std::string::npos) << r.out;
  const std::string line = "vl3: COMPILE: cannot create C:\\OPUS\\OUT\\VL3_Data.$$$ (" +
                           board.Host("OPUS") + "/OUT/VL3_Data.$$$): No such file or directory\n";
  EXPECT_EQ(r.err.substr(0, line.size()), line) << r.err;
  EXPECT_EQ(r.err.substr(line.size(), 18), "Runtime error 003 ") << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  // The address printed finds its site in the indexer's list with one search.
  std::smatch at;
  ASSERT_TRUE(std::regex_search(r.err, at, std::regex("at ([0-9A-F]{4}:[0-9A-F]{4})\\.")));
  const std::string sites =
      testboard::ReadBytes(std::string(VL3_SOURCE_DIR) + "/indexer/error_sites.h");
  const size_t found = sites.find(at[1].str());
  ASSERT_NE(found, std::string::npos) << at[1];
  EXPECT_EQ(sites.find(at[1].str(), found + 1), std::string::npos) << "found twice";
  const size_t start = sites.rfind('\n', found) + 1;
  EXPECT_NE(sites.substr(start, sites.find('\n', found) - start).find("VL3_Data.$$$: create"),
            std::string::npos);
}

TEST_F(FailureReportE2E, MissingLastCallerFileOfUpdateNamesWhereItWasLookedFor) {
  testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");  // RescanOnUpdate
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const testboard::RunResult r = Run(vl3, {"UPDATE", "2"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("LASTUSE2.BBS  -  File Not Found"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "vl3: UPDATE: cannot open LASTUSE2.BBS (" + board.Host("OPUS/LASTUSE2.BBS") +
                       "): No such file or directory\n");
}

// VL3_DRIVE_C=.. from the board directory: the scan enters the area
// directories and still finds every file of drive C:.
TEST_F(FailureReportE2E, RelativeMappingHoldsThroughTheScan) {
  const std::map<std::string, std::string> relative = {{"VL3_DRIVE_C", ".."}};
  testboard::RunResult r = Run(vl3, {"COMPILE"}, relative);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), data);
  r = Run(getvl3, {"1"}, relative);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Found"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(FailureReportE2E, MappingToAMissingDirectoryIsReportedAtStart) {
  const std::string gone = board.root() + "/nowhere";
  for (const std::string& program : {vl3, getvl3}) {
    const std::string name = program == vl3 ? "vl3" : "getvl3";
    const testboard::RunResult r =
        Run(program, {program == vl3 ? "COMPILE" : "1"}, {{"VL3_DRIVE_E", gone}});
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.err, name + ": drive E: is mapped to " + gone +
                         " (VL3_DRIVE_E), which is not a directory: No such file or directory\n");
  }
}

// The editor reads its keys from a terminal; run from a script or cron
// without one, its keys end at once and the run ends as a break, with
// the reason on standard error.
TEST_F(FailureReportE2E, EditorWithoutATerminalSaysItNeedsOne) {
  const std::pair<const char*, const char*> words[] = {{"INSTALL", "INSTALL"},
                                                       {"installb", "INSTALLB"}};
  for (const auto& [word, command] : words) {
    const testboard::RunResult r = testboard::RunProgramWithin(30, vl3, {word}, board.Host("OPUS"));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 255) << word;
    EXPECT_NE(
        r.err.find(std::string("vl3: ") + command +
                   ": the editor needs a terminal: standard input ended before it was left\n"),
        std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(board.Exists("OPUS/GETVL3.DAT"));
}

// Words of the command line that do not count are said on standard error;
// the run is the one without them: the same exit code, screen and files.
TEST_F(FailureReportE2E, WordsThatDoNotCountAreSaidAndChangeNothing) {
  testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");  // RescanOnUpdate
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  struct Case {
    bool with_vl3;
    std::vector<std::string> args, plain;
    std::string err;
  };
  const Case cases[] = {
      {false,
       {"12"},
       {"1"},
       "getvl3: GETMAIL: took the first letter of 12: line 1, LASTUSE1.BBS\n"},
      {false,
       {"7", "1"},
       {"1"},
       "getvl3: GETMAIL: passed over 7: of two or more words the second is the line number (1)\n"},
      {true,
       {"GETMAIL", "1", "2"},
       {"GETMAIL", "1"},
       "vl3: GETMAIL: passed over 2: GETMAIL takes one line number (1)\n"},
      {true,
       {"COMPILE", "1"},
       {"COMPILE"},
       "vl3: COMPILE: passed over 1: COMPILE takes no line number\n"},
      {true,
       {"UPDATE", "1", "2"},
       {"UPDATE", "1"},
       "vl3: UPDATE: passed over 2: UPDATE takes one line number (1)\n"},
      {true,
       {"UPDATE", "12"},
       {"UPDATE", "1"},
       "vl3: UPDATE: took the first letter of 12: line 1, LASTUSE1.BBS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string& program = c.with_vl3 ? vl3 : getvl3;
    const testboard::RunResult plain = Run(program, c.plain);
    const std::string files =
        board.ReadFile("OPUS/Vlist1.bbs") + board.ReadFile("OPUS/VL3_USER.BBS");
    const testboard::RunResult r = Run(program, c.args);
    EXPECT_EQ(r.exit_code, plain.exit_code);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(board.ReadFile("OPUS/Vlist1.bbs") + board.ReadFile("OPUS/VL3_USER.BBS") == files);
  }
}

}  // namespace
