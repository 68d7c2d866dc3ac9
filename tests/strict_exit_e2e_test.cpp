// SPDX-License-Identifier: MIT
// VL3_STRICT_EXIT=1: every failure that vl3 and getvl3 end with 0 (an
// abort, GETMAIL's missing or damaged files) ends the process with its own
// code instead, so that a systemd unit or a cron job sees a failed run.
// Everything else of the run (screen, standard error, log, the files it
// leaves) is the same with it as without it, and every other ending keeps
// its code.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/testlib/board.h"
#include "tests/testlib/index_pair.h"

namespace {

using testboard::Board;

constexpr int kAbort = 94, kNoLastCaller = 95, kIndexUnusable = 96;

class StrictExitE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    board.SetUsers({{"Jo Caller", 0xFE}, {"Sysop", 0x0A}});
    board.AddArea(1, "MAIL");
    board.AddMessage("MAIL", 1, testboard::MessageTo("Jo Caller"));
    board.SetLastUser('1', "Jo Caller");
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail\r\n");
    testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");       // RescanOnUpdate
    testboard::PatchBlock(vl3, ".vl3cfg", 0x709, "\x01");       // ActivateLog
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA6, "\x01");  // ActivateLog
  }
  struct Ending {
    testboard::RunResult run;
    std::string log, files;
  };
  Ending Run(const std::string& program, const std::vector<std::string>& args, bool strict) {
    board.Remove("OPUS/VL3.LOG");
    Ending e;
    e.run = testboard::RunProgramWithin(60, program, args, board.Host("OPUS"), "",
                                        {{"VL3_STRICT_EXIT", strict ? "1" : ""}});
    e.log = board.ReadFile("OPUS/VL3.LOG");
    // The log line without its time.
    if (e.log.size() > 18) e.log = e.log.substr(18);
    e.files = board.ReadFile("OPUS/VL3_Data.BBS") + board.ReadFile("OPUS/VL3_USER.BBS") +
              board.ReadFile("OPUS/Vlist1.bbs");
    return e;
  }

  Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());
};

TEST_F(StrictExitE2E, FailuresThatEndWithZeroFailTheProcessOnlyWhenAskedTo) {
  ASSERT_EQ(testboard::RunProgram(vl3, {"COMPILE"}, board.Host("OPUS")).exit_code, 0);
  const std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
  const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  const auto restore = [this, users, data] {
    board.WriteFile("OPUS/VL3_USER.BBS", users);
    board.WriteFile("OPUS/VL3_Data.BBS", data);
  };
  struct Case {
    const char* what;
    std::function<void()> damage;
    bool with_vl3;
    std::vector<std::string> args;
    int classic, strict;
    const char* shown;  // what the screen or standard output says of it
  };
  const Case cases[] = {
      // The endings that the classic programs end with 0.
      {"COMPILE without a user file",
       [&] { board.Remove("OPUS/USER.BBS"); },
       true,
       {"COMPILE"},
       0,
       kAbort,
       "User-File is Missing"},
      {"UPDATE before any COMPILE",
       [&] { board.Remove("OPUS/VL3_Data.BBS"); },
       true,
       {"UPDATE", "1"},
       0,
       kAbort,
       "Data Files Missing - Compile first"},
      {"UPDATE of a line without a last-caller file",
       [] {},
       true,
       {"UPDATE", "2"},
       0,
       kAbort,
       "LASTUSE2.BBS  -  File Not Found"},
      {"getvl3 of a line without a last-caller file",
       [] {},
       false,
       {"2"},
       0,
       kNoLastCaller,
       "LASTUSE2.BBS  -  File Not Found"},
      {"GETMAIL of a line without a last-caller file",
       [] {},
       true,
       {"GETMAIL", "2"},
       0,
       kNoLastCaller,
       "LASTUSE2.BBS  -  File Not Found"},
      {"getvl3 without a user index",
       [&] { board.Remove("OPUS/VL3_USER.BBS"); },
       false,
       {"1"},
       0,
       kIndexUnusable,
       "Data Files Missing"},
      {"GETMAIL without a user index",
       [&] { board.Remove("OPUS/VL3_USER.BBS"); },
       true,
       {"GETMAIL", "1"},
       0,
       kIndexUnusable,
       "Data Files Missing"},
      {"getvl3 with a damaged index",
       [&] { board.WriteFile("OPUS/VL3_USER.BBS", testboard::UserIndexBytes(1, 9, "Jo Caller")); },
       false,
       {"1"},
       0,
       kIndexUnusable,
       "Data Files Damaged - Compile again"},
      // Endings that have a code of their own, and the normal ends.
      {"getvl3 without a data index",
       [&] { board.Remove("OPUS/VL3_Data.BBS"); },
       false,
       {"1"},
       99,
       99,
       "Data File Missing"},
      {"COMPILE that cannot write its index",
       [&] { board.MakeDir("OPUS/VL3_Data.$$$"); },
       true,
       {"COMPILE"},
       5,
       5,
       "Runtime error 005"},
      {"COMPILE", [] {}, true, {"COMPILE"}, 0, 0, "COMPILING"},
      {"UPDATE", [] {}, true, {"UPDATE", "1"}, 0, 0, "UPDATING"},
      {"the usage text", [] {}, true, {"HELP"}, 0, 0, "- Getmail"},
      {"getvl3 with mail", [] {}, false, {"1"}, 0, 0, "Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& program = c.with_vl3 ? vl3 : getvl3;
    restore();
    c.damage();
    const Ending classic = Run(program, c.args, false);
    restore();
    c.damage();
    const Ending strict = Run(program, c.args, true);
    board.Remove("OPUS/VL3_Data.$$$");
    board.SetUsers({{"Jo Caller", 0xFE}, {"Sysop", 0x0A}});
    EXPECT_EQ(classic.run.exit_code, c.classic) << classic.run.out << classic.run.err;
    EXPECT_EQ(strict.run.exit_code, c.strict) << strict.run.out << strict.run.err;
    EXPECT_NE(classic.run.out.find(c.shown), std::string::npos) << classic.run.out;
    EXPECT_EQ(strict.run.out, classic.run.out);
    EXPECT_EQ(strict.run.err, classic.run.err);
    EXPECT_EQ(strict.log, classic.log);
    EXPECT_FALSE(classic.log.empty());
    EXPECT_TRUE(strict.files == classic.files) << "the files left differ";
  }
}

}  // namespace
