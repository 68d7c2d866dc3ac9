/*
 * Runs the watcher against a real directory tree and a scripted system, so that no child process,
 * clock or directory watch is real. The fixture lays out the board and stands in its start
 * directory. A test then fills the fake host's news, refusals or exit code, and Run plays the
 * script until it is used up. What the watcher did is read back from the host's record of program
 * starts and its log, which outlive the watcher.
 */
#include "watch/watcher.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "platform/dos_dir.h"
#include "platform/dos_path.h"
#include "tests/testlib/board.h"

namespace watch {
namespace {

// The system as the watcher meets it, scripted: a clock that moves only
// when the watcher waits, directories that can be refused, children that
// end with the code the test gives.
class FakeHost : public Host {
 public:
  int64_t NowMs() override { return now_; }
  std::string TimeOfDay() override { return "12:00:00"; }
  dos::WatchStatus Watch(const std::string& host_dir, int* watch) override {
    // The first entry whose text occurs anywhere in the path decides, so "GENERAL" refuses the
    // area's message directory. A refusal leaves *watch unset and uses up no number.
    for (const auto& [part, status] : refused)
      if (host_dir.find(part) != std::string::npos) return status;
    // Numbers count from 1 in the order directories are first watched. Asking again for a known
    // path gives its old number, so two places naming one directory share a watch.
    auto [it, added] = ids_.emplace(host_dir, static_cast<int>(ids_.size()) + 1);
    *watch = it->second;
    return dos::WatchStatus::kOk;
  }
  void Unwatch(int) override {}
  uint16_t Start(const std::string& program, const std::vector<std::string>& args,
                 int* child) override {
    std::string run = program.substr(program.find_last_of('/') + 1);
    for (const auto& a : args) run += " " + a;
    // Recorded before the failure check, so started lists attempts, including those that return an
    // error.
    started.push_back(run);
    if (start_fails) return 2;
    *child = ++last_child_;
    running_.push_back(*child);
    return 0;
  }
  // Every running child ends (with exit_code) at the next wait; then the
  // next scripted news; with none left, a stop.
  HostReports Wait(int64_t timeout_ms) override {
    HostReports r;
    // Ended children are reported alone, ahead of any news. A run started for one report is
    // therefore over before the next report is seen.
    for (int c : running_) r.ended.push_back(dos::ChildEnd{c, exit_code, 0});
    running_.clear();
    if (!r.ended.empty()) return r;
    // An empty script stops the watcher, so a test needs no stop of its own at the end of news.
    if (news.empty()) {
      r.stop = true;
      return r;
    }
    r = news.front();
    news.pop_front();
    // Only an entry without events, stop or reload counts as a wait that ran out, and moves the
    // clock by the full timeout. Real news arrives with no time passed.
    if (timeout_ms > 0 && r.events.empty() && !r.stop && !r.reload) now_ += timeout_ms;
    return r;
  }
  void Log(const std::string& line) override { log += line + "\n"; }

  std::vector<std::pair<std::string, dos::WatchStatus>> refused;
  bool start_fails = false;
  int exit_code = 0;
  std::deque<HostReports> news;
  std::vector<std::string> started;
  std::string log;

 private:
  int64_t now_ = 1000;
  std::map<std::string, int> ids_;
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
  EXPECT_EQ(host_.started, std::vector<std::string>{"getvl3"});
}

TEST_F(WatcherTest, FailingProgramsAreLoggedAndTheWatcherGoesOn) {
  host_.exit_code = 7;
  host_.news = {Logon('1'), Logon('2')};
  EXPECT_EQ(Run(), kExitDone);
  // The runs keep the order of the reports, and the first one's exit code 7 does not hold back the
  // second.
  EXPECT_EQ(host_.started, (std::vector<std::string>{"getvl3", "getvl3 1", "getvl3 2"}));
  EXPECT_NE(host_.log.find("12:00:00 line 1: getvl3 1: exit 7, "), std::string::npos) << host_.log;
  EXPECT_NE(host_.log.find("12:00:00 line 2: getvl3 2: exit 7, "), std::string::npos) << host_.log;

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
  // An overflow belongs to no directory, hence watch -1 and no name.
  overflow.events.push_back(dos::DirEvent{-1, dos::DirEvent::kOverflow, ""});
  host_.news = {overflow};
  EXPECT_EQ(Run(), kExitDone);
  EXPECT_NE(host_.log.find("warning: the system dropped reports"), std::string::npos) << host_.log;
  std::multiset<std::string> runs(host_.started.begin(), host_.started.end());
  EXPECT_EQ(runs.count("getvl3"), 2u) << host_.log;
  EXPECT_EQ(runs.count("getvl3 1"), 1u) << host_.log;
}

TEST_F(WatcherTest, NoLastCallerFileIsAWarningAndLogonsStillCount) {
  host_.news = {Logon('R')};
  EXPECT_EQ(Run(), kExitDone);
  EXPECT_NE(host_.log.find("warning: no last-caller file (LASTUSER.BBS, LASTUSEn.BBS) in "),
            std::string::npos)
      << host_.log;
  EXPECT_EQ(host_.started, (std::vector<std::string>{"getvl3", "getvl3"}));
}

}  // namespace
}  // namespace watch
