// SPDX-License-Identifier: MIT
#include "watch/watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_path.h"
#include "tests/testlib/board.h"

namespace watch {
namespace {

// The start's UPDATE, which no caller asked for.
const std::string kStartUpdate = "vl3 UPDATE [VL3_NO_CALLER=1]";

// The system as the watcher meets it, scripted: a clock that moves only
// when the watcher waits (the day starts at 12:00:00), directories that
// can be refused, children that end with the code the test gives or,
// named in stall, only when killed.
class FakeHost : public Host {
 public:
  int64_t NowMs() override { return now_; }
  WallClock Clock() override {
    const int64_t s = 12 * 3600 + now_ / 1000;
    return WallClock{
        {2027, 1, 1 + static_cast<int>(s / 86400)},
        {static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)}};
  }
  std::string WatchTarget(const std::string& host_dir) override { return host_dir; }
  void Kill(int child) override { killed.push_back(child); }
  ChildOutput TakeOutput(int child) override { return outputs[names_[child]]; }
  dos::WatchStatus Watch(const std::string& host_dir, int* watch) override {
    for (const auto& [part, status] : refused)
      if (host_dir.find(part) != std::string::npos) return status;
    auto [it, added] = ids_.emplace(host_dir, static_cast<int>(ids_.size()) + 1);
    *watch = it->second;
    return dos::WatchStatus::kOk;
  }
  void Unwatch(int) override {}
  uint16_t Start(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, int* child) override {
    std::string run = program.substr(program.find_last_of('/') + 1);
    for (const auto& a : args) run += " " + a;
    for (const auto& e : env) run += " [" + e + "]";
    started.push_back(run);
    if (start_fails) return 2;
    *child = ++last_child_;
    names_[*child] = run;
    running_.push_back(*child);
    return 0;
  }
  // Every running child ends (with exit_code, or the signal the test
  // gives its first run) at the next wait, except a stalled one, which
  // ends when killed; then the next scripted news; with none left, a stop.
  HostReports Wait(int64_t timeout_ms) override {
    HostReports r;
    std::vector<int> still;
    for (int c : running_) {
      const std::string& run = names_[c];
      const bool was_killed = std::find(killed.begin(), killed.end(), c) != killed.end();
      if (was_killed)
        r.ended.push_back(dos::ChildEnd{c, 137, 9});
      else if (stall.count(run) != 0)
        still.push_back(c);
      else if (signalled.erase(run) != 0)
        r.ended.push_back(dos::ChildEnd{c, 137, 9});
      else
        r.ended.push_back(dos::ChildEnd{c, exit_code, 0});
    }
    running_ = still;
    if (!r.ended.empty()) return r;
    if (news.empty() && !still.empty() && timeout_ms > 0) {
      // Only the clock can help a stalled run.
      now_ += timeout_ms;
      return r;
    }
    if (news.empty()) {
      r.stop = true;
      return r;
    }
    r = news.front();
    news.pop_front();
    if (timeout_ms > 0 && r.events.empty() && !r.stop && !r.reload) now_ += timeout_ms;
    return r;
  }
  void Log(const std::string& line) override { log += line + "\n"; }

  std::vector<std::pair<std::string, dos::WatchStatus>> refused;
  std::set<std::string> stall, signalled;
  std::map<std::string, ChildOutput> outputs;
  std::vector<int> killed;
  bool start_fails = false;
  int exit_code = 0;
  std::deque<HostReports> news;
  std::vector<std::string> started;
  std::string log;

 private:
  int64_t now_ = 1000;
  std::map<std::string, int> ids_;
  std::map<int, std::string> names_;
  std::vector<int> running_;
  int last_child_ = 100;
};

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.SetUsers({{"Sysop", 0x0A}});
    board_.AddArea(1, "MSG/GENERAL");
    board_.WriteFile("OPUS/VL3_Data.BBS", "");
    board_.WriteFile("OPUS/VL3_USER.BBS", "");
    ASSERT_EQ(dos::ChangeDir(board_.Host("OPUS")), 0);
    dos::ClearPathCache();
    options_.vl3 = testboard::CopyProgram("vl3", board_.Host("OPUS"));
    options_.getvl3 = testboard::CopyProgram("getvl3", board_.Host("OPUS"));
  }
  // Leaves the board's directory before board_ is destroyed.
  void TearDown() override { ASSERT_EQ(dos::ChangeDir("/"), 0); }
  int Run() { return Watcher(&host_, options_, board_.Host("OPUS")).Run(); }
  // A report that the start directory's last-caller file of line was written.
  static HostReports Logon(char line) {
    HostReports r;
    // Watch 1 is the start directory only as long as the watcher watches it before other
    // directories. Line '1' gives LASTUSE1.BBS and line 'R' gives LASTUSER.BBS. Nothing is written
    // to disk.
    r.events.push_back(
        dos::DirEvent{1, dos::DirEvent::kWritten, std::string("LASTUSE") + line + ".BBS"});
    return r;
  }

  testboard::Board board_;
  Options options_;
  FakeHost host_;
};

TEST_F(WatcherTest, TheWatchLimitAtStartEndsTheRunAndNamesTheSysctl) {
  host_.refused = {{"GENERAL", dos::WatchStatus::kWatchLimit}};
  EXPECT_EQ(Run(), kExitBadSetUp);
  EXPECT_NE(
      host_.log.find("raise fs.inotify.max_user_watches (sysctl -w fs.inotify.max_user_watches="),
      std::string::npos)
      << host_.log;
  // Not even the getvl3 run made at start may happen once set-up has failed.
  EXPECT_TRUE(host_.started.empty());
}

TEST_F(WatcherTest, AMissingAreaDirectoryIsOnlyAWarning) {
  host_.refused = {{"GENERAL", dos::WatchStatus::kMissing}};
  EXPECT_EQ(Run(), kExitDone);
  EXPECT_NE(host_.log.find(
                "warning: area 1 directory C:\\OPUS\\MSG\\GENERAL is missing; watching for it"),
            std::string::npos)
      << host_.log;
  EXPECT_EQ(host_.started, (std::vector<std::string>{kStartUpdate, "getvl3"}));
}

TEST_F(WatcherTest, FailingProgramsAreLoggedAndTheWatcherGoesOn) {
  host_.exit_code = 7;
  host_.news = {Logon('1'), Logon('2')};
  EXPECT_EQ(Run(), kExitDone);
  EXPECT_EQ(host_.started,
            (std::vector<std::string>{kStartUpdate, "getvl3", "getvl3 1", "getvl3 2"}));
  EXPECT_NE(host_.log.find("2027-01-01 12:00:01 line 1: getvl3 1: failed, exit 7, "),
            std::string::npos)
      << host_.log;
  EXPECT_NE(host_.log.find("line 2: getvl3 2: failed, exit 7, "), std::string::npos) << host_.log;

  // Exit code 0 after an abort, or a report ending with its message: the
  // line that says what failed.
  board_.SetLastUser('R', "Sysop");
  board_.SetLastUser('1', "Sysop");
  board_.SetLastUser('2', "Sysop");
  FakeHost quiet;
  quiet.outputs[kStartUpdate] = {"\nUser-File is Missing\nVELLOTAR 3\xC3\x9F ABORTED\n",
                                 "vl3: UPDATE: cannot open C:\\OPUS\\USER.BBS\n"};
  quiet.outputs["getvl3"] = {"LASTUSER.BBS  -  File Not Found\r\n", ""};
  // The progress of the message texts is no end message, nor a warning
  // on standard error a failure.
  quiet.outputs["getvl3 1"] = {
      "Sysop         Found\r\n1 Messages Waiting \r\n"
      "\r\x1b[KReading C:\\OPUS\\MSG\\GENERAL\\4.MSG\r\n",
      "getvl3: drive D: is mapped to /x, which is not a directory\n"};
  quiet.outputs["getvl3 2"] = {"Sysop         Found\r\n1 Messages Waiting \r\n\r\n", ""};
  quiet.news = {Logon('1'), Logon('2')};
  EXPECT_EQ(Watcher(&quiet, options_, board_.Host("OPUS")).Run(), kExitDone);
  for (const char* line :
       {"line -: vl3 UPDATE: failed, exit 0, 0 ms: vl3: UPDATE: cannot open C:",
        "line R: getvl3: failed, exit 0, 0 ms: LASTUSER.BBS  -  File Not Found",
        "line 1: getvl3 1: exit 0, 0 ms; it warned: getvl3: drive D: is mapped to /x, which is "
        "not a directory\n",
        "line 2: getvl3 2: exit 0, 0 ms\n"})
    EXPECT_NE(quiet.log.find(line), std::string::npos) << line << "\n" << quiet.log;

  // A program that cannot be started at all: said so, and on.
  FakeHost refusing;
  refusing.start_fails = true;
  refusing.news = {Logon('1')};
  EXPECT_EQ(Watcher(&refusing, options_, board_.Host("OPUS")).Run(), kExitDone);
  EXPECT_NE(refusing.log.find("line 1: getvl3 1: cannot start "), std::string::npos)
      << refusing.log;
}

TEST_F(WatcherTest, DroppedReportsGiveEveryLineWithACallerItsReportAgain) {
  board_.SetLastUser('1', "Sysop");
  board_.SetLastUser('R', "Sysop");
  HostReports overflow;
  overflow.events.push_back(dos::DirEvent{-1, dos::DirEvent::kOverflow, ""});
  host_.news = {overflow, {}, {}, {}};  // then the settle time passes
  EXPECT_EQ(Run(), kExitDone);
  EXPECT_NE(host_.log.find("warning: the system dropped reports"), std::string::npos) << host_.log;
  std::multiset<std::string> runs(host_.started.begin(), host_.started.end());
  EXPECT_EQ(runs.count("getvl3"), 2u) << host_.log;
  EXPECT_EQ(runs.count("getvl3 1"), 1u) << host_.log;
  // Line 1's file changed unseen (it was not reported at start): a logon.
  // A message file may have gone unseen too: COMPILE, which also leaves
  // out the mail line 1's caller read.
  EXPECT_EQ(runs.count("vl3 COMPILE"), 1u) << host_.log;
  EXPECT_EQ(runs.count("vl3 UPDATE 1"), 0u) << host_.log;
  EXPECT_EQ(runs.count("vl3 UPDATE"), 0u) << host_.log;
}

TEST_F(WatcherTest, NoLastCallerFileIsAWarningAndLogonsStillCount) {
  host_.news = {Logon('R')};
  EXPECT_EQ(Run(), kExitDone);
  EXPECT_NE(host_.log.find("warning: no last-caller file (LASTUSER.BBS, LASTUSEn.BBS) in "),
            std::string::npos)
      << host_.log;
  EXPECT_EQ(host_.started, (std::vector<std::string>{kStartUpdate, "getvl3", "getvl3"}));
}

// Waits that let the scripted clock run on.
std::deque<HostReports> Quiet(int n) { return std::deque<HostReports>(static_cast<size_t>(n)); }

TEST_F(WatcherTest, CompileAtRunsTheNightlyCompileOnceADayAmongTheOtherRuns) {
  const struct {
    int at;  // minute of the day; the clock starts at 12:00:01
    int compiles;
  } cases[] = {{12 * 60 + 30, 1}, {11 * 60 + 59, 0}, {12 * 60, 0}};
  for (const auto& c : cases) {
    FakeHost host;
    options_.compile_at = c.at;
    host.news = Quiet(90);  // more than an hour, a minute or less each
    EXPECT_EQ(Watcher(&host, options_, board_.Host("OPUS")).Run(), kExitDone);
    EXPECT_EQ(std::count(host.started.begin(), host.started.end(), "vl3 COMPILE"), c.compiles)
        << c.at << "\n"
        << host.log;
    if (c.compiles == 1) {
      EXPECT_NE(host.log.find("12:30:00 the nightly COMPILE (--compile-at 12:30)"),
                std::string::npos)
          << host.log;
    }
  }
}

TEST_F(WatcherTest, ARunPastItsLimitIsStoppedAndAKilledOneRunsOnceMore) {
  // A report that hangs: stopped, and no one is shown the list it left.
  board_.SetLastUser('1', "Sysop");
  board_.WriteFile("OPUS/Vlist1.bbs", "an earlier caller's list");
  options_.report_limit_ms = 3000;
  host_.stall = {"getvl3 1"};
  host_.news = {Logon('1')};
  EXPECT_EQ(Run(), kExitDone);
  EXPECT_EQ(host_.killed.size(), 1u);
  EXPECT_NE(host_.log.find("line 1: getvl3 1: still running after 3 s (--report-limit); stopping"),
            std::string::npos)
      << host_.log;
  EXPECT_NE(host_.log.find("line 1: getvl3 1: stopped, "), std::string::npos) << host_.log;
  EXPECT_EQ(board_.ReadFile("OPUS/Vlist1.bbs"), "");

  // A stop waits for a stalled index run no longer than its limit.
  FakeHost stopping;
  stopping.stall = {kStartUpdate};
  stopping.news.emplace_back();
  stopping.news.back().stop = true;
  EXPECT_EQ(Watcher(&stopping, options_, board_.Host("OPUS")).Run(), kExitDone);
  EXPECT_NE(stopping.log.find("vl3 UPDATE: still running after 600 s (--index-limit)"),
            std::string::npos)
      << stopping.log;

  // Killed from outside: run once more.
  FakeHost killing;
  killing.signalled = {"getvl3 1"};
  killing.news = {Logon('1')};
  EXPECT_EQ(Watcher(&killing, options_, board_.Host("OPUS")).Run(), kExitDone);
  EXPECT_EQ(std::count(killing.started.begin(), killing.started.end(), "getvl3 1"), 2);
  EXPECT_NE(killing.log.find("line 1: getvl3 1: killed by signal 9, 0 ms; running it again"),
            std::string::npos)
      << killing.log;
  EXPECT_NE(killing.log.find("line 1: getvl3 1: exit 0"), std::string::npos) << killing.log;
}

TEST_F(WatcherTest, AtStartEachLineWithALogonSinceTheIndexHasItsUpdate) {
  auto conf = testboard::RunProgram(testboard::BuiltProgram("vl3conf"),
                                    {options_.vl3, "RescanOnUpdate=yes"}, "");
  ASSERT_EQ(conf.exit_code, 0) << conf.err;
  for (char line : {'R', '1', '2', '3'}) board_.SetLastUser(line, "Sysop");
  namespace fs = std::filesystem;
  const auto index = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto at = [&](const char* name, std::chrono::seconds from_index) {
    fs::last_write_time(board_.Host(std::string("OPUS/") + name), index + from_index);
  };
  at("VL3_Data.BBS", std::chrono::seconds(0));
  at("VL3_USER.BBS", std::chrono::seconds(5));  // the older of the pair counts
  at("LASTUSE1.BBS", std::chrono::seconds(60));
  at("LASTUSER.BBS", std::chrono::seconds(30));
  at("LASTUSE2.BBS", std::chrono::seconds(-60));  // its UPDATE ran
  at("LASTUSE3.BBS", std::chrono::seconds(0));    // the same tick counts
  options_.lines = {'R', '1', '2', '3'};
  EXPECT_EQ(Run(), kExitDone);
  EXPECT_EQ(host_.started, (std::vector<std::string>{"vl3 UPDATE 3", "vl3 UPDATE", "vl3 UPDATE 1",
                                                     "getvl3", "getvl3 1", "getvl3 2", "getvl3 3"}))
      << host_.log;
  EXPECT_NE(host_.log.find("lines 3,R,1 had a logon since the index was written"),
            std::string::npos)
      << host_.log;

  // Without RescanOnUpdate an UPDATE drops nothing: one for no line.
  conf = testboard::RunProgram(testboard::BuiltProgram("vl3conf"),
                               {options_.vl3, "RescanOnUpdate=no"}, "");
  ASSERT_EQ(conf.exit_code, 0) << conf.err;
  FakeHost plain;
  EXPECT_EQ(Watcher(&plain, options_, board_.Host("OPUS")).Run(), kExitDone);
  EXPECT_EQ(plain.started.front(), kStartUpdate) << plain.log;
  EXPECT_EQ(std::count(plain.started.begin(), plain.started.end(), kStartUpdate), 1);
}

TEST_F(WatcherTest, AMessageFileGoneMakesTheNextRunACompile) {
  // The area's watch: the start directory, the user file's and the area
  // files' (all C:\OPUS) share the first.
  const int area = 2;
  const struct {
    dos::DirEvent::Kind kind;
    const char* name;
    const char* run;
  } cases[] = {
      {dos::DirEvent::kWritten, "3.MSG", "vl3 UPDATE [VL3_NO_CALLER=1]"},
      {dos::DirEvent::kCreated, "3.msg", "vl3 UPDATE [VL3_NO_CALLER=1]"},
      {dos::DirEvent::kRemoved, "2.MSG", "vl3 COMPILE"},  // deleted, or renamed away
      {dos::DirEvent::kRemoved, "2.msg", "vl3 COMPILE"},
      {dos::DirEvent::kRemoved, "2.TMP", nullptr},  // no message file
  };
  for (const auto& c : cases) {
    FakeHost host;
    HostReports news;
    news.events.push_back(dos::DirEvent{area, c.kind, c.name});
    host.news = {news, {}, {}, {}};  // then the settle time passes
    EXPECT_EQ(Watcher(&host, options_, board_.Host("OPUS")).Run(), kExitDone);
    std::vector<std::string> index_runs;
    for (const std::string& run : host.started)
      if (run.rfind("vl3 ", 0) == 0) index_runs.push_back(run);
    std::vector<std::string> expected{kStartUpdate};
    if (c.run != nullptr) expected.push_back(c.run);
    EXPECT_EQ(index_runs, expected) << c.name << "\n" << host.log;
  }
}

}  // namespace
}  // namespace watch
