// SPDX-License-Identifier: MIT
#include "watch/standin_desk.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/testlib/board.h"
#include "watch/standin_block.h"

namespace watch {
namespace {

// Children that start when asked and end when the test says; the output
// a kept child leaves is the test's.
class DeskHost : public Host {
 public:
  int64_t NowMs() override { return 5000; }
  WallClock Clock() override { return WallClock{{2027, 1, 1}, {12, 0, 0}}; }
  std::string WatchTarget(const std::string& host_dir) override { return host_dir; }
  void Kill(int child) override { killed.push_back(child); }
  dos::WatchStatus Watch(const std::string&, int*) override { return dos::WatchStatus::kOk; }
  void Unwatch(int) override {}
  uint16_t Start(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>&, int* child) override {
    *child = ++last_;
    started.push_back(Name(program, args));
    return 0;
  }
  ChildOutput TakeOutput(int) override { return ChildOutput{output, std::string()}; }
  HostReports Wait(int64_t) override { return {}; }
  void Log(const std::string& line) override { log += line + "\n"; }

  static std::string Name(const std::string& program, const std::vector<std::string>& args) {
    std::string s = program.substr(program.find_last_of('/') + 1);
    for (const auto& a : args) s += " " + a;
    return s;
  }
  int last() const { return last_; }

  std::vector<std::string> started;
  std::vector<int> killed;
  std::string output;
  std::string log;

 private:
  int last_ = 100;
};

class StandinDeskTest : public ::testing::Test {
 protected:
  std::string Dir() { return board_.Host("OPUS"); }
  void Request(const std::string& name, const std::string& text) {
    board_.WriteFile("OPUS/" + name, text);
  }
  std::string File(const std::string& name) { return board_.ReadFile("OPUS/" + name); }
  // The scheduler's due reports started as the watcher starts them.
  std::vector<int> StartDueReports(int64_t now = 0) {
    std::vector<int> children;
    for (const Job& job : scheduler_.Due(now, [] { return false; })) {
      int child = 0;
      EXPECT_EQ(job.kind, JobKind::kReport);
      EXPECT_EQ(desk_.StartReport(job.line, "/x/getvl3", {std::string(1, job.line)}, &child), 0);
      children.push_back(child);
      jobs_[child] = job;
    }
    return children;
  }
  void End(int child, int code = 0) {
    const dos::ChildEnd end{child, code, 0};
    if (desk_.ChildEnded(end)) return;
    desk_.ReportEnded(end, host_.output);
    scheduler_.JobEnded(jobs_[child]);
  }

  testboard::Board board_;
  DeskHost host_;
  Scheduler scheduler_{1000, 3000};
  StandinDesk desk_{&host_, Dir(), false};
  std::map<int, Job> jobs_;
};

TEST_F(StandinDeskTest, AReportRequestIsAnsweredByTheNextReportOfItsLine) {
  // The logon's own report is running when the request comes.
  scheduler_.LastCallerWritten('1', 0);
  const std::vector<int> logon = StartDueReports();
  ASSERT_EQ(logon.size(), 1u);
  Request("GETVL3_1.REQ", "? 5 GETVL3 1\r\n");
  desk_.FileWritten("GETVL3_1.REQ", &scheduler_);
  desk_.FileWritten("GETVL3_1.REQ", &scheduler_);  // a second close: the same request
  EXPECT_TRUE(StartDueReports().empty()) << "never two reports of a line at once";
  host_.output = "Jane Doe      Found\r\n";
  End(logon[0]);
  EXPECT_EQ(File("GETVL3_1.REQ")[0], '?') << "a report that started before the request";

  const std::vector<int> again = StartDueReports();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(host_.started, (std::vector<std::string>{"getvl3 1", "getvl3 1"}));
  End(again[0], 99);
  EXPECT_EQ(File("GETVL3_1.REQ"), "!099 00021\r\nJane Doe      Found\r\n");
  // The answer's own close is no request.
  desk_.FileWritten("GETVL3_1.REQ", &scheduler_);
  EXPECT_TRUE(StartDueReports().empty());
}

TEST_F(StandinDeskTest, AnIndexRunWaitsForTheWatchersOwnAndShowsVl3sScreen) {
  Request("VL3U_2.REQ", "? 60 VL3 UPDATE 2\r\n");
  desk_.SetBoard("/x/vl3", "");
  desk_.FileWritten("VL3U_2.REQ", &scheduler_);
  desk_.StartDue(true);
  EXPECT_TRUE(host_.started.empty());
  desk_.StartDue(false);
  ASSERT_EQ(host_.started, std::vector<std::string>{"vl3 UPDATE 2"});
  EXPECT_TRUE(desk_.Running());
  host_.output = "\u2554\u2550\u2557\nUpdating\n";
  EXPECT_TRUE(desk_.ChildEnded(dos::ChildEnd{host_.last(), 0, 0}));
  EXPECT_FALSE(desk_.Running());
  EXPECT_EQ(File("VL3U_2.REQ"), "!000 00015\r\n\xC9\xCD\xBB\r\nUpdating\r\n");
  EXPECT_NE(host_.log.find("line 2: vl3 UPDATE 2 (VL3U_2.REQ): exit 0, "), std::string::npos)
      << host_.log;
}

TEST_F(StandinDeskTest, AStandInsIndexRunThatAbortedIsLoggedFailedAndAnsweredAsItEnded) {
  Request("VL3U_2.REQ", "? 60 VL3 UPDATE 2\r\n");
  desk_.SetBoard(testboard::CopyProgram("vl3", Dir()), "");
  desk_.FileWritten("VL3U_2.REQ", &scheduler_);
  desk_.StartDue(false);
  ASSERT_TRUE(desk_.Running());
  host_.output = "\nLASTUSE2.BBS  -  File Not Found\nVELLOTAR 3\xC3\x9F ABORTED\n";
  EXPECT_TRUE(desk_.ChildEnded(dos::ChildEnd{host_.last(), 0, 0}));
  EXPECT_NE(host_.log.find("line 2: vl3 UPDATE 2 (VL3U_2.REQ): failed, exit 0, 0 ms: "
                           "LASTUSE2.BBS  -  File Not Found"),
            std::string::npos)
      << host_.log;
  // The board's batch line gets the errorlevel the program ended with.
  EXPECT_EQ(File("VL3U_2.REQ").substr(0, 5), "!000 ");
}

// A stalled vl3 run would hold the watcher's stop for ever.
TEST_F(StandinDeskTest, AnIndexRunPastItsLimitIsStoppedAndItsStandInTold) {
  Request("VL3C_R.REQ", "? 600 VL3 COMPILE\r\n");
  desk_.SetBoard("/x/vl3", "");
  desk_.FileWritten("VL3C_R.REQ", &scheduler_);
  desk_.StartDue(false);
  ASSERT_TRUE(desk_.Running());
  EXPECT_EQ(desk_.StopOverdue(5000 + 59000, 60000), 1000);
  EXPECT_TRUE(host_.killed.empty());
  EXPECT_EQ(desk_.StopOverdue(5000 + 60000, 60000), -1);
  ASSERT_EQ(host_.killed, std::vector<int>{host_.last()});
  EXPECT_EQ(desk_.StopOverdue(5000 + 70000, 60000), -1);  // asked once
  EXPECT_EQ(host_.killed.size(), 1u);
  EXPECT_TRUE(desk_.ChildEnded(dos::ChildEnd{host_.last(), 0, 9}));
  EXPECT_EQ(File("VL3C_R.REQ").substr(0, 4), "!255");
  EXPECT_NE(File("VL3C_R.REQ").find("vl3 was stopped"), std::string::npos);
  EXPECT_NE(host_.log.find("still running after 60 s (--index-limit)"), std::string::npos)
      << host_.log;
}

TEST_F(StandinDeskTest, AtStartOnlyRequestsStillWaitedForAreTaken) {
  Request("GETVL3_1.REQ", "? 5 GETVL3 1\r\n");    // its stand-in waits
  Request("GETVL3_2.REQ", "X 5 GETVL3 2\r\n");    // given up
  Request("GETVL3_3.REQ", "? 5 GETVL3 3\r\n");    // older than its wait
  Request("VL3U_1.REQ", "!000 00000\r\n");        // answered
  Request("VL3I_R.REQ", "? 60 VL3 INSTALL\r\n");  // refused at once
  Request("NOTES.REQ", "? 5 GETVL3 4\r\n");
  Request("ELSEWHERE", "? 5 GETVL3 5\r\n");
  std::filesystem::create_symlink("ELSEWHERE",
                                  board_.Host("OPUS/GETVL3_5.REQ"));  // no request file of ours
  std::filesystem::last_write_time(
      board_.Host("OPUS/GETVL3_3.REQ"),
      std::filesystem::file_time_type::clock::now() - std::chrono::seconds(30));
  desk_.TakeWaiting(&scheduler_);
  StartDueReports();
  desk_.StartDue(false);
  EXPECT_EQ(host_.started, std::vector<std::string>{"getvl3 1"});
  EXPECT_EQ(File("GETVL3_2.REQ"), "X 5 GETVL3 2\r\n");
  EXPECT_EQ(File("GETVL3_3.REQ"), "? 5 GETVL3 3\r\n");
  EXPECT_EQ(File("ELSEWHERE"), "? 5 GETVL3 5\r\n");
  EXPECT_NE(host_.log.find("GETVL3_5.REQ is a symbolic link"), std::string::npos) << host_.log;
  EXPECT_EQ(File("VL3I_R.REQ").substr(0, 5), "!000 ") << File("VL3I_R.REQ");
  EXPECT_NE(File("VL3I_R.REQ").find("on Linux"), std::string::npos);
}

TEST_F(StandinDeskTest, ARequestGivenUpWhileItRanKeepsItsMark) {
  Request("GETVL3_1.REQ", "? 5 GETVL3 1\r\n");
  desk_.FileWritten("GETVL3_1.REQ", &scheduler_);
  const std::vector<int> children = StartDueReports();
  ASSERT_EQ(children.size(), 1u);
  Request("GETVL3_1.REQ", "X 5 GETVL3 1\r\n");
  End(children[0]);
  EXPECT_EQ(File("GETVL3_1.REQ"), "X 5 GETVL3 1\r\n");
}

TEST_F(StandinDeskTest, ARequestReplacedAfterItWasTakenIsLeftAlone) {
  namespace fs = std::filesystem;
  // Outside the board, a file that reads as a waiting request.
  const std::string outside = "? 5 GETVL3 1\r\nsomeone else's";
  const struct {
    const char* what;
    void (*replace)(const std::string& request, const std::string& outside);
  } cases[] = {
      {"a symbolic link",
       [](const std::string& request, const std::string& to) {
         fs::remove(request);
         fs::create_symlink(to, request);
       }},
      {"another file",
       [](const std::string& request, const std::string& to) {
         fs::copy_file(to, request + ".new");
         fs::rename(request + ".new", request);
       }},
  };
  for (const auto& c : cases) {
    board_.WriteFile("OUTSIDE.TXT", outside);
    Request("GETVL3_1.REQ", "? 5 GETVL3 1\r\n");
    desk_.FileWritten("GETVL3_1.REQ", &scheduler_);
    const std::vector<int> children = StartDueReports();
    ASSERT_EQ(children.size(), 1u) << c.what;
    // While the report runs, the request is put out of the way.
    c.replace(board_.Host("OPUS/GETVL3_1.REQ"), board_.Host("OUTSIDE.TXT"));
    host_.output = "Jane Doe      Found\r\n";
    End(children[0]);
    EXPECT_EQ(board_.ReadFile("OUTSIDE.TXT"), outside) << c.what;
    EXPECT_EQ(File("GETVL3_1.REQ"), outside) << c.what;
    EXPECT_NE(host_.log.find(std::string("GETVL3_1.REQ was replaced by ") + c.what +
                             " after it was taken; left alone"),
              std::string::npos)
        << host_.log;
    fs::remove(board_.Host("OPUS/GETVL3_1.REQ"));
  }

  // A request that has other names is no stand-in's: its answer could
  // land in a file elsewhere.
  board_.WriteFile("OUTSIDE.TXT", outside);
  fs::create_hard_link(board_.Host("OUTSIDE.TXT"), board_.Host("OPUS/GETVL3_2.REQ"));
  desk_.FileWritten("GETVL3_2.REQ", &scheduler_);
  EXPECT_TRUE(StartDueReports().empty());
  EXPECT_NE(host_.log.find("GETVL3_2.REQ has 2 names (hard links), no stand-in's request"),
            std::string::npos)
      << host_.log;
  EXPECT_EQ(board_.ReadFile("OUTSIDE.TXT"), outside);
}

TEST_F(StandinDeskTest, TheStandInsLearnWhereTheDisplayFilesAre) {
  std::string field = "C:\\OPUS";
  field.resize(80, '\0');
  const std::string standin =
      std::string("\xE9\x5D\x00VL3 STANDIN DATA\x01\x00\x05\x00\x58\x02", 25) + field +
      "\xB4\x4C\xCD\x21";
  board_.WriteFile("OPUS/getvl3.com", standin);
  board_.WriteFile("OPUS/VL3.COM", "MZ not ours");
  desk_.SetBoard("/x/vl3", "D:\\LINES");
  EXPECT_EQ(StandinOutputPath(File("getvl3.com")), "D:\\LINES");
  EXPECT_EQ(File("getvl3.com").size(), standin.size());
  EXPECT_EQ(File("VL3.COM"), "MZ not ours");
  desk_.SetBoard("/x/vl3", "D:\\LINES");
  EXPECT_EQ(host_.log, "2027-01-01 12:00:00 getvl3.com: the display files are in D:\\LINES\n");

  // Only the board's own copy is set: a link to a shared one, or a copy
  // that other names share, stays as it is.
  namespace fs = std::filesystem;
  board_.WriteFile("SHARED/GETVL3.COM", standin);
  board_.WriteFile("SHARED/VL3.COM", standin);
  for (const char* name : {"OPUS/getvl3.com", "OPUS/VL3.COM"}) fs::remove(board_.Host(name));
  fs::create_symlink(board_.Host("SHARED/GETVL3.COM"), board_.Host("OPUS/GETVL3.COM"));
  fs::create_hard_link(board_.Host("SHARED/VL3.COM"), board_.Host("OPUS/VL3.COM"));
  host_.log.clear();
  desk_.SetBoard("/x/vl3", "E:\\ELSE");
  for (const char* name : {"SHARED/GETVL3.COM", "SHARED/VL3.COM"})
    EXPECT_EQ(board_.ReadFile(name), standin) << name;
  for (const char* line :
       {"warning: GETVL3.COM is a symbolic link; left alone, it empties the display files in "
        "C:\\OPUS when no watcher answers",
        "warning: VL3.COM has 2 names (hard links to a shared copy); left alone"})
    EXPECT_NE(host_.log.find(line), std::string::npos) << host_.log;
}

}  // namespace
}  // namespace watch
