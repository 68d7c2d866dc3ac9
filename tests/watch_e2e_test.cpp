// SPDX-License-Identifier: MIT
// vl3watch on a small board: the board (here the test) writes its files
// as it would inside a DOS emulator, and the watcher runs the programs.
// Every wait has a deadline and looks for the outcome; none measures time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/testlib/background.h"
#include "tests/testlib/board.h"

namespace {

namespace fs = std::filesystem;
using testboard::BackgroundProgram;
using testboard::Board;
using testboard::Visible;
using testboard::WaitUntil;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class WatchE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.SetUsers({{"Sysop", 0x0A}, {"Jane Doe", 0x04}, {"Fred Bloggs", 0x04}});
    board_.AddArea(1, "MSG/GENERAL");
    board_.AddArea(2, "MSG/ECHO");
    board_.WriteFile("OPUS/MISC/Ismail.BBS", "MAIL\r\n");
    board_.WriteFile("OPUS/MISC/Nomail.BBS", "NOMAIL\r\n");
    To("MSG/GENERAL", 1, "Jane Doe");
    To("MSG/GENERAL", 2, "Fred Bloggs");
    To("MSG/ECHO", 1, "Jane Doe");
    board_.MakeDir("PROBE");
    Configure(getvl3_);
  }
  void Configure(const std::string& getvl3) {
    auto r = testboard::RunProgram(testboard::BuiltProgram("vl3conf"),
                                   {getvl3, "PauseAfterDisplay=no", "OutputFormat=1"}, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  void To(const char* dir, int number, const char* name) {
    board_.AddMessage(dir, number, testboard::MessageTo(name));
  }
  int Run(const std::string& program, const std::vector<std::string>& args) {
    return testboard::RunProgram(program, args, board_.Host("OPUS"), {},
                                 {{"VL3_DRIVE_C", board_.root()}})
        .exit_code;
  }
  // What the index says of a caller, read by a report of a line of its own
  // (T) started from a directory the watcher does not look at.
  std::string Probe(const char* caller) {
    board_.WriteFile("PROBE/LASTUSET.BBS", testboard::UserRecord(caller, 0x0A));
    testboard::RunProgram(getvl3_, {"T"}, board_.Host("PROBE"), {},
                          {{"VL3_DRIVE_C", board_.root()}});
    return Visible(board_.ReadFile("OPUS/VlistT.bbs"));
  }
  bool ProbeUntil(const char* caller, const std::string& part) {
    return WaitUntil([&] { return Has(Probe(caller), part); });
  }
  std::unique_ptr<BackgroundProgram> Watch(std::vector<std::string> args,
                                           std::map<std::string, std::string> env = {}) {
    env.emplace("VL3_DRIVE_C", board_.root());
    return std::make_unique<BackgroundProgram>(testboard::BuiltProgram("vl3watch"), args,
                                               board_.Host("OPUS"), env);
  }
  testboard::RunResult Status() {
    return testboard::RunProgram(testboard::BuiltProgram("vl3watch"), {"--status"},
                                 board_.Host("OPUS"), {}, {{"VL3_DRIVE_C", board_.root()}});
  }
  // SIGTERM, and the watcher's clean end.
  void Stop(BackgroundProgram& w) {
    w.Signal(SIGTERM);
    EXPECT_EQ(w.WaitForExit(), 0) << w.Err();
  }

  Board board_;
  std::string vl3_ = testboard::CopyProgram("vl3", board_.Host("OPUS"));
  std::string getvl3_ = testboard::CopyProgram("getvl3", board_.Host("OPUS"));
};

TEST_F(WatchE2E, ReportsEveryLineAtStartThenEachCallerAtLogon) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  board_.SetLastUser('R', "Fred Bloggs");
  // Line 1 has no caller yet: nothing to show there.
  board_.WriteFile("OPUS/Vlist1.bbs", "an earlier caller's list");
  auto w = Watch({"--lines", "R,1", "--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: exit 0")) << w->Err();
  EXPECT_EQ(board_.ReadFile("OPUS/Vlist1.bbs"), "");
  EXPECT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist.bbs")), "Area #1 - 2")) << w->Err();

  // Jane logs on at line 1: her list, and line R keeps Fred's.
  board_.SetLastUser('1', "Jane Doe");
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  const std::string list = Visible(board_.ReadFile("OPUS/Vlist1.bbs"));
  EXPECT_TRUE(Has(list, "MAIL\r\n\r\n\r\n   Area #1 - 1\r\n   Area #2 - 1")) << list;
  EXPECT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist.bbs")), "Area #1 - 2"));
  Stop(*w);
  // The log line: time, line, what ran, exit code, milliseconds.
  const std::string err = w->Err();
  EXPECT_TRUE(Has(err, ":")) << err;
  EXPECT_EQ(w->CountLines(" ms"), w->CountLines("exit "));
}

TEST_F(WatchE2E, ALastCallerFileClosedUnchangedIsNoLogon) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  board_.SetLastUser('1', "Fred Bloggs");
  auto w = Watch({"--lines", "1", "--verbose"});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  // Opened for writing and closed again without a write, as DOSBox does
  // before it replaces a file: no report.  Then the real write: one.
  { std::ofstream touch(board_.Host("OPUS/LASTUSE1.BBS"), std::ios::binary | std::ios::app); }
  ASSERT_TRUE(w->WaitForLines("line 1: LASTUSE1.BBS unchanged")) << w->Err();
  board_.SetLastUser('1', "Jane Doe");
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  EXPECT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist1.bbs")), "Area #1 - 1\r\n   Area #2 - 1"));
  Stop(*w);
  EXPECT_EQ(w->CountLines("getvl3 1: exit"), 2) << w->Err();
}

TEST_F(WatchE2E, WithoutIndexFilesItCompilesBeforeTheFirstReports) {
  board_.SetLastUser('R', "Jane Doe");
  auto w = Watch({"--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: exit 0")) << w->Err();
  const std::string err = w->Err();
  EXPECT_LT(err.find("vl3 COMPILE: exit 0"), err.find("getvl3: exit 0")) << err;
  EXPECT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist.bbs")), "Area #1 - 1")) << err;
  Stop(*w);
}

TEST_F(WatchE2E, NewMailReachesTheIndexOnceTheAreasAreQuiet) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  auto w = Watch({"--settle", "0.3"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: ")) << w->Err();
  To("MSG/GENERAL", 3, "Fred Bloggs");
  EXPECT_TRUE(ProbeUntil("Fred Bloggs", "Area #1 - 2,3")) << w->Err();
  // The new index is in place just before UPDATE ends, and the watcher
  // notes the end only once it has seen it.
  EXPECT_TRUE(w->WaitForLines("vl3 UPDATE: exit 0", 2)) << w->Err();
  // The start's UPDATE and the one for the new message.
  EXPECT_EQ(w->CountLines("vl3 UPDATE: exit 0"), 2) << w->Err();
  EXPECT_EQ(w->CountLines("vl3 COMPILE"), 0) << w->Err();
  Stop(*w);
}

TEST_F(WatchE2E, ABurstOfTossedMailGivesAtMostTwoUpdates) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  auto w = Watch({"--settle", "0.5"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: ")) << w->Err();
  // A tosser writes 1,000 messages as fast as it can; the sysop reads
  // each caller's list only when it is done.
  for (int n = 3; n < 1003; ++n) To("MSG/ECHO", n, n % 2 ? "Jane Doe" : "Fred Bloggs");
  ASSERT_TRUE(ProbeUntil("Fred Bloggs", ",1002")) << w->Err();
  // One marker message after the burst: once it is in, every UPDATE the
  // burst caused has run (there is never more than one at a time).
  To("MSG/GENERAL", 3, "Sysop");
  ASSERT_TRUE(ProbeUntil("Sysop", "Area #1 - 3")) << w->Err();
  EXPECT_LE(w->CountLines("vl3 UPDATE: exit 0"), 4) << w->Err();  // the start's too
  EXPECT_TRUE(Has(Probe("Jane Doe"), ",1001")) << Probe("Jane Doe");
  Stop(*w);
}

TEST_F(WatchE2E, ANewUserCompilesAndTheCallRecordRewriteDoesNot) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  To("MSG/GENERAL", 3, "New Caller");
  auto w = Watch({"--settle", "0.3"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: ")) << w->Err();

  // At every call the board rewrites the caller's record (here its
  // privilege byte) and a message changes: only UPDATE runs.
  board_.SetUsers({{"Sysop", 0x0A}, {"Jane Doe", 0x06}, {"Fred Bloggs", 0x04}});
  To("MSG/GENERAL", 4, "Jane Doe");
  ASSERT_TRUE(w->WaitForLines("vl3 UPDATE: exit 0", 2)) << w->Err();
  EXPECT_EQ(w->CountLines("vl3 COMPILE"), 0) << w->Err();

  // A new user: COMPILE finds the mail that waited for them.
  board_.SetUsers(
      {{"Sysop", 0x0A}, {"Jane Doe", 0x06}, {"Fred Bloggs", 0x04}, {"New Caller", 0x04}});
  ASSERT_TRUE(w->WaitForLines("vl3 COMPILE: exit 0")) << w->Err();
  EXPECT_TRUE(Has(Probe("New Caller"), "Area #1 - 3"));

  // A new area file: COMPILE again, and the new area is watched.
  board_.AddArea(3, "MSG/NEWS");
  ASSERT_TRUE(w->WaitForLines("vl3 COMPILE: exit 0", 2)) << w->Err();
  To("MSG/NEWS", 1, "Fred Bloggs");
  EXPECT_TRUE(ProbeUntil("Fred Bloggs", "Area #3 - 1")) << w->Err();
  Stop(*w);
}

TEST_F(WatchE2E, SighupTakesUpNewSettingsAndCompilesWhenTheyScanOtherAreas) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  auto w = Watch({"--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: ")) << w->Err();
  ASSERT_TRUE(Has(Probe("Jane Doe"), "Area #2 - 1"));

  // Settings that change nothing scanned: read, and nothing runs.
  w->Signal(SIGHUP);
  ASSERT_TRUE(w->WaitForLines("re-reading the settings and the areas")) << w->Err();
  auto r = testboard::RunProgram(testboard::BuiltProgram("vl3conf"),
                                 {vl3_, "ExcludeAreas=yes", "AreaList=2"}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  w->Signal(SIGHUP);
  ASSERT_TRUE(w->WaitForLines("re-reading the settings and the areas", 2)) << w->Err();
  ASSERT_TRUE(w->WaitForLines("vl3 COMPILE: exit 0")) << w->Err();
  EXPECT_EQ(w->CountLines("the settings name other areas"), 1) << w->Err();
  const std::string jane = Probe("Jane Doe");
  EXPECT_TRUE(Has(jane, "Area #1 - 1")) << jane;
  EXPECT_FALSE(Has(jane, "Area #2")) << jane;
  Stop(*w);
}

TEST_F(WatchE2E, StopWaitsForTheRunningIndexRunAndLeavesThePairWhole) {
  // Enough messages that COMPILE is caught running; it is held there
  // while the watcher is told to stop.
  for (int n = 3; n < 5003; ++n) To("MSG/ECHO", n, "Fred Bloggs");
  auto w = Watch({"--settle", "0.2"});
  int child = 0;
  ASSERT_TRUE(WaitUntil([&] {
    auto c = w->Children();
    // Caught once it runs vl3 (before that it is still the watcher's copy).
    if (c.empty() ||
        !Has(testboard::ReadBytes("/proc/" + std::to_string(c.front()) + "/cmdline"), "COMPILE"))
      return false;
    child = c.front();
    kill(child, SIGSTOP);
    return true;
  })) << w->Err();
  w->Signal(SIGTERM);
  EXPECT_TRUE(w->WaitForLines("stopping after vl3 COMPILE ends")) << w->Err();
  EXPECT_TRUE(w->Running());
  kill(child, SIGCONT);
  EXPECT_EQ(w->WaitForExit(), 0) << w->Err();
  EXPECT_TRUE(Has(w->Err(), "vl3 COMPILE: exit 0")) << w->Err();
  EXPECT_EQ(w->CountLines("getvl3"), 0) << "nothing new starts once stopping";
  EXPECT_TRUE(board_.Exists("OPUS/VL3_Data.BBS"));
  EXPECT_TRUE(board_.Exists("OPUS/VL3_USER.BBS"));
  EXPECT_FALSE(board_.Exists("OPUS/VL3_USER.$$$"));
  EXPECT_TRUE(Has(Probe("Fred Bloggs"), ",5002"));
}

TEST_F(WatchE2E, ARestartCatchesUpAndNoListOutlivesTheWatcher) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  board_.SetLastUser('R', "Fred Bloggs");
  auto w = Watch({"--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: exit 0")) << w->Err();
  ASSERT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist.bbs")), "Area #1 - 2"));
  board_.WriteFile("OPUS/msgbase.bbs", "the text of Fred's mail");
  Stop(*w);
  EXPECT_TRUE(Has(w->Err(), "the display files of lines R are emptied")) << w->Err();
  EXPECT_EQ(board_.ReadFile("OPUS/msgbase.bbs"), "");

  // While it is down: mail is tossed and Jane logs on.  She sees an empty
  // list, never Fred's.
  To("MSG/GENERAL", 3, "Fred Bloggs");
  board_.SetLastUser('R', "Jane Doe");
  EXPECT_EQ(board_.ReadFile("OPUS/Vlist.bbs"), "");

  // Started again: the tossed mail is in the index before the first report.
  w = Watch({"--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: exit 0")) << w->Err();
  EXPECT_EQ(w->CountLines("vl3 COMPILE"), 0) << w->Err();
  EXPECT_TRUE(Has(Probe("Fred Bloggs"), "Area #1 - 2,3"));
  EXPECT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist.bbs")), "Area #1 - 1")) << w->Err();

  // A user appended, and the watcher killed before it took them up: the
  // next start compiles, so the mail waiting for them is found.
  To("MSG/ECHO", 2, "New Caller");
  board_.SetUsers(
      {{"Sysop", 0x0A}, {"Jane Doe", 0x04}, {"Fred Bloggs", 0x04}, {"New Caller", 0x04}});
  w->Signal(SIGKILL);
  w->WaitForExit();
  w = Watch({"--settle", "30"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: exit 0")) << w->Err();
  EXPECT_TRUE(Has(w->Err(),
                  "the board's users or areas changed since the index was built: "
                  "COMPILE first"))
      << w->Err();
  EXPECT_TRUE(Has(Probe("New Caller"), "Area #2 - 2"));
  Stop(*w);
}

TEST_F(WatchE2E, EachLineThatLoggedOnHasItsReadMailDropped) {
  auto conf = testboard::RunProgram(testboard::BuiltProgram("vl3conf"),
                                    {vl3_, "RescanOnUpdate=yes", "CheckRcvdMail=yes"}, "");
  ASSERT_EQ(conf.exit_code, 0) << conf.err;
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  // A board of lines 1 and 2 only: there is no LASTUSER.BBS.
  auto w = Watch({"--lines", "1,2", "--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line 2: getvl3 2: exit 0")) << w->Err();
  // New mail with no caller yet: indexed all the same.
  To("MSG/ECHO", 2, "Fred Bloggs");
  ASSERT_TRUE(ProbeUntil("Fred Bloggs", "Area #2 - 2")) << w->Err();

  // Jane on line 1, Fred on line 2; each reads a message.
  board_.SetLastUser('1', "Jane Doe");
  board_.SetLastUser('2', "Fred Bloggs");
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  ASSERT_TRUE(w->WaitForLines("line 2: getvl3 2: exit 0", 2)) << w->Err();
  board_.AddMessage("MSG/GENERAL", 1, testboard::MessageTo("Jane Doe", 0x04));
  board_.AddMessage("MSG/GENERAL", 2, testboard::MessageTo("Fred Bloggs", 0x04));
  ASSERT_TRUE(WaitUntil([&] { return !Has(Probe("Jane Doe"), "Area #1"); })) << w->Err();
  ASSERT_TRUE(WaitUntil([&] { return !Has(Probe("Fred Bloggs"), "Area #1"); })) << w->Err();
  EXPECT_TRUE(Has(Probe("Jane Doe"), "Area #2 - 1"));
  EXPECT_TRUE(Has(w->Err(), "vl3 UPDATE 1: exit 0")) << w->Err();
  EXPECT_TRUE(Has(w->Err(), "vl3 UPDATE 2: exit 0")) << w->Err();
  EXPECT_FALSE(Has(w->Err(), "File Not Found")) << w->Err();
  EXPECT_FALSE(Has(w->Err(), "failed")) << w->Err();
  Stop(*w);
}

TEST_F(WatchE2E, OnlyARunThatFailedIsLoggedAsFailed) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  board_.SetLastUser('1', "Jane Doe");
  for (const char* texts : {"ShowMsgText=yes", "ShowMsgText=no"}) {
    auto conf = testboard::RunProgram(testboard::BuiltProgram("vl3conf"), {getvl3_, texts}, "");
    ASSERT_EQ(conf.exit_code, 0) << conf.err;
    auto w = Watch({"--lines", "1"});
    // Jane's report: with the texts, a progress line per message.
    ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << texts << "\n" << w->Err();
    EXPECT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist1.bbs")), "Area #1 - 1")) << texts;
    EXPECT_FALSE(Has(w->Err(), "failed")) << texts << "\n" << w->Err();

    // The user index gone: getvl3 ends with its message, and exit code 0.
    const std::string index = board_.ReadFile("OPUS/VL3_USER.BBS");
    fs::remove(board_.Host("OPUS/VL3_USER.BBS"));
    board_.SetLastUser('1', "Fred Bloggs");
    ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: failed, exit 0, ")) << texts << w->Err();
    EXPECT_TRUE(Has(w->Err(), "VL3_USER.BBS")) << w->Err();
    Stop(*w);
    board_.WriteFile("OPUS/VL3_USER.BBS", index);
    board_.SetLastUser('1', "Jane Doe");
  }
}

TEST_F(WatchE2E, APackedAreaIsCompiledSoItsWaitingMailStaysListed) {
  To("MSG/GENERAL", 3, "Fred Bloggs");
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  auto w = Watch({"--lines", "1", "--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  ASSERT_TRUE(Has(Probe("Fred Bloggs"), "Area #1 - 2,3"));
  // A pack as a tosser's maintenance makes it: Jane's read message gone,
  // the ones after it renumbered down.
  fs::remove(board_.Host("OPUS/MSG/GENERAL/1.MSG"));
  fs::rename(board_.Host("OPUS/MSG/GENERAL/2.MSG"), board_.Host("OPUS/MSG/GENERAL/1.MSG"));
  fs::rename(board_.Host("OPUS/MSG/GENERAL/3.MSG"), board_.Host("OPUS/MSG/GENERAL/2.MSG"));
  ASSERT_TRUE(w->WaitForLines("vl3 COMPILE: exit 0")) << w->Err();
  board_.SetLastUser('1', "Fred Bloggs");
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  const std::string list = Visible(board_.ReadFile("OPUS/Vlist1.bbs"));
  EXPECT_TRUE(Has(list, "Area #1 - 1,2") && !Has(list, "Area #1 - 1,2,")) << list;
  Stop(*w);
}

TEST_F(WatchE2E, MailReadBeforeTheWatcherWasKilledIsDroppedAtRestart) {
  auto conf = testboard::RunProgram(testboard::BuiltProgram("vl3conf"),
                                    {vl3_, "RescanOnUpdate=yes", "CheckRcvdMail=yes"}, "");
  ASSERT_EQ(conf.exit_code, 0) << conf.err;
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  // A settle time no wait here reaches: the UPDATE after Jane's reading
  // is still to come when the watcher is killed.
  auto w = Watch({"--lines", "1", "--settle", "600"});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  board_.SetLastUser('1', "Jane Doe");
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  board_.AddMessage("MSG/GENERAL", 1, testboard::MessageTo("Jane Doe", 0x04));
  w->Signal(SIGKILL);
  w->WaitForExit();
  ASSERT_TRUE(Has(Probe("Jane Doe"), "Area #1 - 1")) << "read, and still listed";

  w = Watch({"--lines", "1"});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  EXPECT_TRUE(Has(w->Err(), "vl3 UPDATE 1: exit 0")) << w->Err();
  EXPECT_FALSE(Has(Probe("Jane Doe"), "Area #1")) << w->Err();
  EXPECT_TRUE(Has(Probe("Jane Doe"), "Area #2 - 1")) << w->Err();
  Stop(*w);
}

TEST_F(WatchE2E, ANewUsersFirstReportListsTheMailWaitingForThem) {
  To("MSG/GENERAL", 3, "New Caller");
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  // A settle time far longer than any wait here: the report waits for the
  // COMPILE, not for the settle time.
  auto w = Watch({"--lines", "1", "--settle", "60"});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  board_.SetUsers(
      {{"Sysop", 0x0A}, {"Jane Doe", 0x04}, {"Fred Bloggs", 0x04}, {"New Caller", 0x04}});
  board_.SetLastUser('1', "New Caller");
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  EXPECT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist1.bbs")), "Area #1 - 3")) << w->Err();
  const std::string err = w->Err();
  EXPECT_LT(err.find("vl3 COMPILE: exit 0"), err.rfind("getvl3 1: exit 0")) << err;
  Stop(*w);
}

TEST_F(WatchE2E, AKilledRunRunsOnceMoreAndAStalledOneIsStopped) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  board_.SetLastUser('1', "Jane Doe");
  // A report killed from outside the first time it runs, then the real one.
  const std::string once = board_.Host("killed-once-getvl3");
  board_.WriteFile("killed-once-getvl3", "#!/bin/sh\nif [ -e " + board_.Host("ran") +
                                             " ]; then exec " + getvl3_ + " \"$@\"; fi\ntouch " +
                                             board_.Host("ran") + "\nkill -9 $$\n");
  fs::permissions(once, fs::perms::owner_all);
  auto w = Watch({"--lines", "1", "--getvl3", once});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  EXPECT_TRUE(Has(w->Err(), "line 1: getvl3 1: killed by signal 9, ")) << w->Err();
  EXPECT_TRUE(Has(w->Err(), "; running it again")) << w->Err();
  EXPECT_TRUE(Has(Visible(board_.ReadFile("OPUS/Vlist1.bbs")), "Area #1 - 1"));
  Stop(*w);

  // A report that hangs: stopped at its limit, its list emptied, and the
  // stop does not wait for it.
  const std::string stalls = board_.Host("stalling-getvl3");
  board_.WriteFile("stalling-getvl3", "#!/bin/sh\nexec sleep 1000\n");
  fs::permissions(stalls, fs::perms::owner_all);
  w = Watch({"--lines", "1", "--getvl3", stalls, "--report-limit", "0.5"});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: stopped, ")) << w->Err();
  EXPECT_TRUE(Has(w->Err(), "still running after 500 ms (--report-limit); stopping it"))
      << w->Err();
  EXPECT_EQ(board_.ReadFile("OPUS/Vlist1.bbs"), "");
  board_.SetLastUser('1', "Fred Bloggs");
  ASSERT_TRUE(w->WaitForLines("getvl3 1: still running", 2)) << w->Err();
  Stop(*w);
}

TEST_F(WatchE2E, AnAreaThatIsALinkIsWatchedWhereItLeads) {
  fs::rename(board_.Host("OPUS/MSG/ECHO"), board_.Host("OPUS/ECHOA"));
  fs::create_directory_symlink(board_.Host("OPUS/ECHOA"), board_.Host("OPUS/MSG/ECHO"));
  board_.MakeDir("OPUS/ECHOB");
  board_.WriteFile("OPUS/ECHOB/1.MSG", board_.ReadFile("OPUS/ECHOA/1.MSG"));
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  auto w = Watch({"--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: ")) << w->Err();
  board_.AddMessage("ECHOA", 2, testboard::MessageTo("Fred Bloggs"));
  ASSERT_TRUE(ProbeUntil("Fred Bloggs", "Area #2 - 2")) << w->Err();

  // Pointed elsewhere: followed, and the area indexed as it is there.
  board_.AddMessage("ECHOB", 5, testboard::MessageTo("Fred Bloggs"));
  fs::remove(board_.Host("OPUS/MSG/ECHO"));
  fs::create_directory_symlink(board_.Host("OPUS/ECHOB"), board_.Host("OPUS/MSG/ECHO"));
  ASSERT_TRUE(w->WaitForLines("area 2 directory C:\\OPUS\\MSG\\ECHO now leads to ")) << w->Err();
  ASSERT_TRUE(ProbeUntil("Fred Bloggs", "Area #2 - 5")) << w->Err();
  board_.AddMessage("ECHOB", 6, testboard::MessageTo("Fred Bloggs"));
  EXPECT_TRUE(ProbeUntil("Fred Bloggs", "Area #2 - 5,6")) << w->Err();
  Stop(*w);
}

TEST_F(WatchE2E, BadSetUpsEndWithExitTwoAndThePath) {
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string message;
  } cases[] = {
      {{"--getvl3", "/nowhere/getvl3"}, {}, "program not found: /nowhere/getvl3"},
      {{"--vl3", board_.root()}, {}, "program not found: " + board_.root()},
      {{"--vl3", testboard::BuiltProgram("vl3show")}, {}, "carries no vl3 settings"},
      {{}, {{"VL3_DRIVE_C", ""}}, "C:\\Opus\\USER.BBS: drive C: is not mapped (set VL3_DRIVE_C"},
      {{"--settle"}, {}, "--settle needs"},
      // A drive mapped, but not to the board: no user file, no area files.
      {{},
       {{"VL3_DRIVE_C", board_.Host("PROBE")}},
       "no board here: the user file C:\\Opus\\USER.BBS (" + board_.Host("PROBE") +
           "/Opus/USER.BBS) is missing"},
      {{},
       {{"VL3_DRIVE_C", board_.Host("PROBE")}},
       "no board here: the area files' directory C:\\OPUS (" + board_.Host("PROBE") +
           "/OPUS) is missing"},
  };
  for (const auto& c : cases) {
    auto w = Watch(c.args, c.env);
    EXPECT_EQ(w->WaitForExit(), 2) << c.message;
    EXPECT_TRUE(Has(w->Err(), c.message)) << w->Err();
  }
  // The user file there, but no area file names a message directory.
  for (const char* area : {"OPUS/SYSTEM1.BBS", "OPUS/SYSTEM2.BBS"}) fs::remove(board_.Host(area));
  auto w = Watch({});
  EXPECT_EQ(w->WaitForExit(), 2);
  EXPECT_TRUE(Has(w->Err(), "no board here: no area file (SYSTEM*.BBS) in C:\\OPUS (" +
                                board_.Host("OPUS") + ") names a message directory"))
      << w->Err();
  EXPECT_EQ(w->CountLines("no board here"), 1) << w->Err();
}

TEST_F(WatchE2E, RunsTheBoardsOwnCopiesElseThoseBesideItself) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  // The DOS board's GETVL3.EXE, marked executable as on a DOS file system.
  board_.WriteFile("OPUS/GETVL3.EXE", std::string("MZ\x90\0", 4));
  fs::permissions(board_.Host("OPUS/GETVL3.EXE"), fs::perms::owner_all);
  {
    auto w = Watch({"--verbose"});
    ASSERT_TRUE(w->WaitForLines("getvl3: exit 0")) << w->Err();
    EXPECT_TRUE(Has(w->Err(), "vl3 " + vl3_ + ", getvl3 " + getvl3_ + "\n")) << w->Err();
    Stop(*w);
  }
  fs::remove(vl3_);
  fs::remove(getvl3_);
  auto w = Watch({"--verbose"});
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: ")) << w->Err();
  EXPECT_TRUE(Has(w->Err(), "vl3 " + testboard::BuiltProgram("vl3") + ", getvl3 " +
                                testboard::BuiltProgram("getvl3") + "\n"))
      << w->Err();
  Stop(*w);
}

TEST_F(WatchE2E, WarnsOfWhatIsMissingAndGoesOn) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  // A report program that fails: logged with its code, the watcher goes on.
  const std::string failing = board_.Host("failing-getvl3");
  board_.WriteFile("failing-getvl3", "#!/bin/sh\nexit 7\n");
  fs::permissions(failing, fs::perms::owner_all);
  auto w = Watch({"--settle", "0.2", "--getvl3", failing, "--lines", "2"});
  ASSERT_TRUE(w->WaitForLines("no last-caller file")) << w->Err();
  ASSERT_TRUE(w->WaitForLines("line 2: getvl3 2: failed, exit 7")) << w->Err();

  // An area directory moved away and back: warned, watched again.
  fs::rename(board_.Host("OPUS/MSG/ECHO"), board_.Host("OPUS/MSG/ECHO.OLD"));
  ASSERT_TRUE(w->WaitForLines("area 2 directory C:\\OPUS\\MSG\\ECHO is gone")) << w->Err();
  fs::rename(board_.Host("OPUS/MSG/ECHO.OLD"), board_.Host("OPUS/MSG/ECHO"));
  ASSERT_TRUE(w->WaitForLines("area 2 directory C:\\OPUS\\MSG\\ECHO is back")) << w->Err();
  To("MSG/ECHO", 2, "Fred Bloggs");
  EXPECT_TRUE(ProbeUntil("Fred Bloggs", "Area #2 - 2")) << w->Err();

  board_.SetLastUser('2', "Jane Doe");
  EXPECT_TRUE(w->WaitForLines("line 2: getvl3 2: failed, exit 7", 2)) << w->Err();
  Stop(*w);
}

TEST_F(WatchE2E, ASecondWatcherOnTheBoardEndsNamingTheFirstAndLeavesItsFilesAlone) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  board_.SetLastUser('R', "Fred Bloggs");
  auto first = Watch({"--settle", "0.2"});
  ASSERT_TRUE(first->WaitForLines("line R: getvl3: exit 0")) << first->Err();
  const std::string list = board_.ReadFile("OPUS/Vlist.bbs");
  ASSERT_TRUE(Has(Visible(list), "Area #1 - 2"));
  board_.WriteFile("OPUS/msgbase.bbs", "the text of Fred's mail");
  const std::string pid = std::to_string(first->pid());
  // The same start directory; another start directory whose getvl3
  // writes the same display files.
  const struct {
    std::string cwd;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {board_.Host("OPUS"),
       {},
       "another watcher (pid " + pid + ") watches the board in " + board_.Host("OPUS")},
      {board_.Host("PROBE"),
       {"--vl3", vl3_, "--getvl3", getvl3_},
       "another watcher (pid " + pid + ") writes the display files in C:\\OPUS (" +
           board_.Host("OPUS") + ")"},
  };
  for (const auto& c : cases) {
    BackgroundProgram second(testboard::BuiltProgram("vl3watch"), c.args, c.cwd,
                             {{"VL3_DRIVE_C", board_.root()}});
    EXPECT_EQ(second.WaitForExit(), 2) << second.Err();
    EXPECT_TRUE(Has(second.Err(), c.message)) << second.Err();
    EXPECT_FALSE(Has(second.Err(), "emptied")) << second.Err();
    EXPECT_EQ(board_.ReadFile("OPUS/Vlist.bbs"), list);
    EXPECT_EQ(board_.ReadFile("OPUS/msgbase.bbs"), "the text of Fred's mail");
  }
  EXPECT_TRUE(first->Running());
  EXPECT_EQ(board_.ReadFile("OPUS/VL3WATCH.LCK"), pid + "\n");

  // Killed, it keeps no one out: the next one serves at once.
  first->Signal(SIGKILL);
  first->WaitForExit();
  auto next = Watch({"--settle", "0.2"});
  ASSERT_TRUE(next->WaitForLines("line R: getvl3: exit 0")) << next->Err();
  EXPECT_EQ(board_.ReadFile("OPUS/VL3WATCH.LCK"), std::to_string(next->pid()) + "\n");
  Stop(*next);
}

TEST_F(WatchE2E, StatusTellsWhetherAWatcherRunsAndEachLinesLastRuns) {
  auto none = Status();
  EXPECT_EQ(none.exit_code, 3) << none.out << none.err;
  EXPECT_TRUE(Has(none.out, "no watcher runs")) << none.out;

  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  board_.SetLastUser('1', "Fred Bloggs");
  auto w = Watch({"--lines", "R,1", "--settle", "0.2"});
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: exit 0")) << w->Err();
  // Jane logs on at line 1, and new mail then brings that line's UPDATE.
  board_.SetLastUser('1', "Jane Doe");
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  To("MSG/GENERAL", 3, "Jane Doe");
  ASSERT_TRUE(w->WaitForLines("line 1: vl3 UPDATE 1: exit 0")) << w->Err();
  testboard::RunResult r;
  // The record is written just after the run's log line.
  ASSERT_TRUE(WaitUntil([&] {
    r = Status();
    return Has(r.out, "        UPDATE  2");
  })) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "vl3watch: pid " + std::to_string(w->pid()) + " watches since ")) << r.out;
  std::istringstream lines(r.out);
  std::vector<std::string> rows;
  for (std::string row; std::getline(lines, row);) {
    EXPECT_LE(row.size(), 80u) << row;
    rows.push_back(row);
  }
  // line R: a report; line 1: a report and an UPDATE; the start's UPDATE
  // for no line; no COMPILE by this watcher.
  auto row = [&](const std::string& head) {
    for (const std::string& x : rows)
      if (x.rfind(head, 0) == 0) return x;
    return std::string();
  };
  const std::string line1 = row("line 1  report  2");
  EXPECT_TRUE(Has(line1, "  exit 0, ")) << r.out;
  EXPECT_TRUE(Has(row("line R  report  2"), "  exit 0, ")) << r.out;
  EXPECT_TRUE(Has(row("no line UPDATE  2"), "  exit 0, ")) << r.out;
  EXPECT_EQ(row("COMPILE"), "COMPILE         none yet") << r.out;
  ASSERT_EQ(std::count(rows.begin(), rows.end(), row("        UPDATE  none yet")), 1) << r.out;
  EXPECT_TRUE(Has(r.out, "last: line 1: vl3 UPDATE 1: exit 0, ")) << r.out;
  EXPECT_FALSE(board_.Exists("OPUS/VL3WATCH.ST$"));

  Stop(*w);
  r = Status();
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_TRUE(Has(r.out, "The last one (pid " + std::to_string(w->pid()))) << r.out;
  // A record made hostile: its control bytes are never printed.
  board_.WriteFile(
      "OPUS/VL3WATCH.STA",
      "vl3watch status 1\npid 7\nlast \x1b[2J\x07\nreport 1 2027-01-01 12:00:01 \x1b]0;x\n");
  r = Status();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << Visible(r.out);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << Visible(r.out);
}

#if defined(VL3_HAVE_SYSTEMD)
// The service manager's end of the notification socket.
class NotifySocket {
 public:
  NotifySocket() : path_(dir_.path() + "/notify") {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path_;
  }
  ~NotifySocket() { close(fd_); }
  const std::string& path() const { return path_; }
  // Every message so far, in order.
  const std::vector<std::string>& Messages() {
    char buf[4096];
    for (ssize_t n; (n = recv(fd_, buf, sizeof buf, 0)) > 0;) messages_.emplace_back(buf, n);
    return messages_;
  }
  int Count(const std::string& part) {
    int n = 0;
    for (const std::string& m : Messages()) n += Has(m, part) ? 1 : 0;
    return n;
  }

 private:
  testboard::TempDir dir_;
  std::string path_;
  int fd_ = -1;
  std::vector<std::string> messages_;
};

TEST_F(WatchE2E, UnderSystemdItIsReadyOnceCaughtUpKeepsAStatusAndPingsTheWatchdog) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  board_.SetLastUser('R', "Fred Bloggs");
  board_.SetLastUser('1', "Jane Doe");
  // Slow start-up reports: a READY sent before they end would be seen
  // before their log lines.
  const std::string slow = board_.Host("slow-getvl3");
  board_.WriteFile("slow-getvl3", "#!/bin/sh\nsleep 0.3\nexec " + getvl3_ + " \"$@\"\n");
  fs::permissions(slow, fs::perms::owner_all);
  NotifySocket manager;
  auto w = Watch({"--lines", "R,1", "--settle", "0.2", "--getvl3", slow},
                 {{"NOTIFY_SOCKET", manager.path()}, {"WATCHDOG_USEC", "1000000"}});
  ASSERT_TRUE(WaitUntil([&] { return manager.Count("READY=1") > 0; })) << w->Err();
  const std::string log_at_ready = w->Err();
  for (const char* run :
       {"line -: vl3 UPDATE: exit 0", "line R: getvl3: exit 0", "line 1: getvl3 1: exit 0"})
    EXPECT_TRUE(Has(log_at_ready, run)) << run << "\n" << log_at_ready;
  EXPECT_EQ(manager.Count("READY=1"), 1);
  EXPECT_GE(manager.Count("STATUS=line "), 3);
  // Idle, it still pings: twice a second for a watchdog of one second.
  ASSERT_TRUE(WaitUntil([&] { return manager.Count("WATCHDOG=1") >= 3; })) << w->Err();

  const int said = manager.Count("STATUS=line 1: getvl3 1: exit 0");
  board_.SetLastUser('1', "Fred Bloggs");
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  EXPECT_TRUE(
      WaitUntil([&] { return manager.Count("STATUS=line 1: getvl3 1: exit 0") == said + 1; }));
  Stop(*w);
  EXPECT_EQ(manager.Count("STOPPING=1"), 1);
  EXPECT_EQ(manager.Count("READY=1"), 1);
  // Without NOTIFY_SOCKET nothing is sent: every other test.
}
#endif

}  // namespace

namespace {

std::string Dosbox() {
  auto r = testboard::RunProgram("/bin/sh", {"-c", "command -v dosbox"}, "");
  return r.exit_code == 0 && !r.out.empty() ? r.out.substr(0, r.out.find('\n')) : std::string();
}

// The board inside DOSBox, its C: drive the test's board directory: a
// logon batch writes the line's last-caller file as the board does, waits
// (with RESCAN, since DOSBox keeps its own listing of the directory) until
// the report is there and copies the list to a result file.  The report
// is there when the activity log it appends at its very end appears (the
// batch removes the log first), so the copy is never of a list still
// being written.  The line has had no caller before, so its display files
// are made while DOSBox runs, and mail tossed after DOSBox listed its area
// is listed and read.
TEST_F(WatchE2E, ACallerInDosboxGetsTheirListAtLogon) {
  const std::string dosbox = Dosbox();
  if (dosbox.empty())
    GTEST_SKIP() << "dosbox is not installed (apt-get install dosbox; .ci/run does)";
  const std::string hold = testboard::BuiltProgram("testdos/HOLD.COM");
  if (!fs::exists(hold))
    GTEST_SKIP() << "built without nasm: no DOS test programs (apt-get install nasm; .ci/run does)";
  fs::copy_file(hold, board_.Host("OPUS/HOLD.COM"));
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  auto conf =
      testboard::RunProgram(testboard::BuiltProgram("vl3conf"), {getvl3_, "ActivateLog=yes"}, "");
  ASSERT_EQ(conf.exit_code, 0) << conf.err;
  board_.WriteFile("OPUS/CALLER.DAT", testboard::UserRecord("Jane Doe", 0x04));
  board_.WriteFile("OPUS/LOGON.BAT",
                   "@echo off\r\n"
                   "dir MSG\\GENERAL > NUL\r\n"
                   "hold\r\n"
                   "if exist VL3.LOG del VL3.LOG\r\n"
                   "copy CALLER.DAT LASTUSE1.BBS\r\n"
                   ":wait\r\n"
                   "rescan\r\n"
                   "if not exist VL3.LOG goto wait\r\n"
                   "copy VLIST1.BBS RESULT.TXT\r\n"
                   "type MSG\\GENERAL\\3.msg > TOSSED.TXT\r\n");
  board_.SetLastUser('R', "Fred Bloggs");
  auto w = Watch({"--lines", "R,1", "--settle", "0.2"});
  // Both start-up reports have written their log line before the batch
  // removes the log.
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0")) << w->Err();
  ASSERT_TRUE(w->WaitForLines("line R: getvl3: exit 0")) << w->Err();
  ASSERT_FALSE(fs::exists(board_.Host("OPUS/Vlist1.bbs"))) << w->Err();

  testboard::TempDir home;  // DOSBox writes its own settings under $HOME
  BackgroundProgram box(
      dosbox,
      {"-c", "mount c " + board_.root(), "-c", "c:", "-c", "cd \\OPUS", "-c", "call LOGON.BAT",
       "-c", "exit"},
      board_.root(),
      {{"HOME", home.path()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
  // The area listed, mail to Jane is tossed (in lower case, as a tosser
  // on Linux names it) and indexed before she logs on.
  const std::string tossed = testboard::MessageBytes(testboard::MessageTo("Jane Doe"));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(board_.Host("OPUS/HOLD.TXT")); }));
  board_.WriteFile("OPUS/MSG/GENERAL/3.msg", tossed);
  EXPECT_TRUE(ProbeUntil("Jane Doe", "Area #1 - 1,3")) << w->Err();
  board_.WriteFile("OPUS/HOLD.TXT", "!");
  ASSERT_EQ(box.WaitForExit(), 0) << box.Err() << w->Err();
  // The report's log is written a moment before the watcher logs its end.
  ASSERT_TRUE(w->WaitForLines("line 1: getvl3 1: exit 0", 2)) << w->Err();
  EXPECT_EQ(w->CountLines("line 1: getvl3 1: exit 0"), 2) << w->Err();
  const std::string result = board_.ReadFile("OPUS/RESULT.TXT");
  EXPECT_EQ(result, board_.ReadFile("OPUS/Vlist1.bbs"));
  EXPECT_TRUE(Has(Visible(result), "MAIL\r\n\r\n\r\n   Area #1 - 1,3\r\n   Area #2 - 1"))
      << Visible(result);
  EXPECT_EQ(board_.ReadFile("OPUS/TOSSED.TXT"), tossed);
  Stop(*w);
}

}  // namespace
