// SPDX-License-Identifier: MIT
// Output that does not arrive is a failure: every program run with its
// standard output (or standard error) on a full disk says so on standard
// error, as far as that still takes it, and ends with a failing code,
// unless its ending has a fixed code of its own, which it keeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testlib/board.h"
#include "tests/testlib/child.h"

namespace {

using testboard::BuiltProgram;

struct FullRun {
  int exit_code = -1;
  std::string out;  // when standard error is the full one
  std::string err;  // when standard output is
};

enum class Full { kOutput, kError };

// Runs program in cwd with one stream on /dev/full and the other into a
// file, which the result holds.
FullRun RunOnFullDisk(Full which, const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::map<std::string, std::string>& env = {}) {
  FullRun r;
  testboard::TempDir scratch;
  const std::string kept = scratch.path() + "/kept";
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  const int file = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(full, 0) << "no /dev/full";
  EXPECT_GE(file, 0);
  testboard::ChildStart how;
  how.cwd = cwd;
  how.env = env;
  how.out = which == Full::kOutput ? full : file;
  how.err = which == Full::kOutput ? file : full;
  const pid_t pid = testboard::StartChild(program, args, how);
  ::close(full);
  ::close(file);
  bool timed_out = false;
  r.exit_code = testboard::WaitChildUntil(
      pid, std::chrono::steady_clock::now() + std::chrono::seconds(30), &timed_out);
  EXPECT_FALSE(timed_out) << program;
  (which == Full::kOutput ? r.err : r.out) = testboard::ReadBytes(kept);
  return r;
}

constexpr const char* kNoSpace = ": cannot write standard output: No space left on device\n";

TEST(WriteErrorsE2E, EveryProgramFailsWhenItsOutputIsLost) {
  testboard::Board board;
  board.SetUsers({{"Joseph Smith", 0x0A}});
  board.AddArea(1, "AREA1");
  board.AddMessage("AREA1", 1, testboard::MessageTo("Joseph Smith"));
  board.SetLastUser('R', "Joseph Smith");
  const std::string vl3 = testboard::CopyProgram("vl3", board.Host("OPUS"));
  const std::string getvl3 = testboard::CopyProgram("getvl3", board.Host("OPUS"));
  board.WriteFile("OPUS/SHOW.BBS", "Hello\r\n");
  const std::string opus = board.Host("OPUS");
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int exit_code;
    std::string line;  // the line on standard error
  } cases[] = {
      {"vl3", {"--help"}, 101, "vl3"},
      {"vl3", {"--version"}, 101, "vl3"},
      {"getvl3", {"--help"}, 101, "getvl3"},
      {"getvl3", {"--version"}, 101, "getvl3"},
      {"vl3conf", {"--help"}, 2, "vl3conf"},
      {"vl3conf", {"--version"}, 2, "vl3conf"},
      {"vl3show", {"--help"}, 2, "vl3show"},
      {"vl3show", {"--version"}, 2, "vl3show"},
      {"vl3watch", {"--help"}, 2, "vl3watch"},
      {"vl3watch", {"--version"}, 2, "vl3watch"},
      {"vl3conf", {vl3, "--export"}, 2, "vl3conf"},
      {"vl3conf", {vl3}, 2, "vl3conf"},
      {"vl3show", {board.Host("OPUS/SHOW.BBS")}, 2, "vl3show"},
      {"vl3show", {"--formats", vl3}, 2, "vl3show"},
      // The screen vl3 prints at the end, and getvl3's report.
      {vl3, {}, 101, "vl3"},
      {vl3, {"COMPILE"}, 101, "vl3: COMPILE"},
      {getvl3, {}, 101, "getvl3: GETMAIL"},
  };
  for (const Case& c : cases) {
    const std::string program = c.program[0] == '/' ? c.program : BuiltProgram(c.program);
    SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args[0]));
    const FullRun r = RunOnFullDisk(Full::kOutput, program, c.args, opus);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.line + kNoSpace), std::string::npos) << r.err;
  }
  // The work itself was done; only its report was lost.
  EXPECT_TRUE(board.Exists("OPUS/VL3_USER.BBS"));
  bool listed = false;
  for (const auto& e : std::filesystem::directory_iterator(opus)) {
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    listed = listed || name == "vlist.bbs";
  }
  EXPECT_TRUE(listed) << "no mail list written";
}

TEST(WriteErrorsE2E, EndingsWithCodesOfTheirOwnKeepThemAndSaySo) {
  testboard::Board board;
  board.SetUsers({{"Joseph Smith", 0x0A}});
  board.AddArea(1, "AREA1");
  board.AddMessage("AREA1", 1, testboard::MessageTo("Joseph Smith"));
  board.SetLastUser('R', "Joseph Smith");
  const std::string opus = board.Host("OPUS");
  ASSERT_EQ(testboard::RunProgram(BuiltProgram("vl3"), {"COMPILE"}, opus).exit_code, 0);

  // getvl3 without the data index ends with 99.
  board.Remove("OPUS/VL3_Data.BBS");
  FullRun r = RunOnFullDisk(Full::kOutput, BuiltProgram("getvl3"), {}, opus);
  EXPECT_EQ(r.exit_code, 99);
  EXPECT_NE(r.err.find("getvl3: GETMAIL: cannot write standard output: No space left on device\n"),
            std::string::npos)
      << r.err;

  // vl3's Abort ends with 0 (here: the user file is missing).
  board.Remove("OPUS/USER.BBS");
  r = RunOnFullDisk(Full::kOutput, BuiltProgram("vl3"), {"COMPILE"}, opus);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find(std::string("vl3: COMPILE") + kNoSpace), std::string::npos) << r.err;
}

// Standard error on the full disk: what it should have said is lost, so
// the run fails; a run with nothing to say there is not troubled.
TEST(WriteErrorsE2E, ALostWarningFailsTheRun) {
  testboard::TempDir dir;
  const std::string vl3 = testboard::CopyProgram("vl3", dir.path());
  const std::string getvl3 = testboard::CopyProgram("getvl3", dir.path());
  // A getvl3 that reports otherwise than the vl3 beside it: a warning.
  ASSERT_EQ(
      testboard::RunProgram(BuiltProgram("vl3conf"), {getvl3, "OutputFormat=4"}, "").exit_code, 0);
  FullRun r = RunOnFullDisk(Full::kError, BuiltProgram("vl3conf"), {vl3}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("OutputFormat = "), std::string::npos) << r.out;

  r = RunOnFullDisk(Full::kError, BuiltProgram("vl3show"), {"--formats", vl3}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out, "");
}

}  // namespace
