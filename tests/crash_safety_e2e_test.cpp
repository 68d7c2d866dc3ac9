// SPDX-License-Identifier: MIT
// UPDATE killed at any moment never leaves index files that a caller can
// be misled by: after every kill the pair is whole and consistent, the old
// one or the new one, and GETVL3 running all the while lists each caller
// only mail addressed to that caller (or to All-Users).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "tests/hardening_support.h"
#include "tests/testlib/board.h"

namespace {

using hardening::CheckIndexPair;
using hardening::IndexPair;
using hardening::MailSet;
using hardening::UserName;
using testboard::Board;
using testboard::RunProgram;

constexpr int kUsers = 200;
constexpr int kAreas = 3;

// A board of many small messages, each saying whom it is for, and copies
// of both programs: VL3 with All-Users mail and the refresh on, GETVL3
// with message texts and colours the mail list can be read back by.
class CrashSafetyE2E : public ::testing::Test {
 public:
  Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());
  std::map<std::pair<int, int>, std::string> addressee;  // (area, msg) -> to
  std::array<int, kAreas + 1> top{};
  int written = 0;

  void SetUp() override {
    std::vector<std::pair<std::string, uint8_t>> users;
    for (int u = 1; u <= kUsers; ++u) users.push_back({UserName(u), 0xFE});
    board.SetUsers(users);
    for (int a = 1; a <= kAreas; ++a) board.AddArea(a, "AREA" + std::to_string(a));
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail today\r\n");
    board.SetLastUser('R', UserName(1));
    for (int t = 1; t <= 4; ++t) board.SetLastUser(static_cast<char>('0' + t), UserName(t * 37));
    board.SetLastUser('5', "Nobody At All");
    testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");       // RescanOnUpdate
    testboard::PatchBlock(vl3, ".vl3cfg", 0x708, "\x01");       // EnableToAll
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA5, "\x01");  // ShowMsgText
    hardening::UseListColours(getvl3);
  }

  // n more messages, spread over the areas and the users.
  void AddMessages(int n) {
    for (int i = 0; i < n; ++i, ++written) {
      const int area = written % kAreas + 1;
      const int number = ++top[area];
      const std::string to =
          written % 397 == 0 ? "All-Users" : UserName(written * 7919 % kUsers + 1);
      testboard::Message m;
      m.to = to;
      m.text = "For " + to + "\r";
      board.AddMessage("AREA" + std::to_string(area), number, m);
      addressee[{area, number}] = to;
    }
  }

  std::string Data() const { return board.ReadFile("OPUS/VL3_Data.BBS"); }
  std::string Users() const { return board.ReadFile("OPUS/VL3_USER.BBS"); }

  // The pair as a reader finds it: the two files, or, when a run was cut
  // between its two renames, the data file with the user index that waits
  // under its temporary name.
  IndexPair ResolvedPair(bool* cut_between = nullptr) const {
    const std::string data = Data();
    IndexPair p = CheckIndexPair(data, Users());
    if (cut_between) *cut_between = false;
    if (p.ok || !board.Exists("OPUS/VL3_USER.$$$") || board.Exists("OPUS/VL3_Data.$$$")) return p;
    if (cut_between) *cut_between = true;
    return CheckIndexPair(data, board.ReadFile("OPUS/VL3_USER.$$$"));
  }

  // What the board holds for each user key: mail to them and to All-Users.
  std::map<std::string, MailSet> Expected() const {
    std::map<std::string, MailSet> mail;
    for (const auto& [where, to] : addressee) {
      for (int u = 1; u <= kUsers; ++u)
        if (to == "All-Users" || to == UserName(u))
          mail[testboard::NameField(UserName(u), 12)].insert(where);
    }
    return mail;
  }

  testboard::RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    return RunProgram(program, args, board.Host("OPUS"));
  }
};

// GETVL3 for five board lines over and over until stopped; every run
// must end with exit code 0 and list only its caller's mail.
class GetMailLoop {
 public:
  GetMailLoop(CrashSafetyE2E* t, std::string getvl3, std::string dir)
      : t_(t), getvl3_(std::move(getvl3)), dir_(std::move(dir)) {
    for (int task = 1; task <= 4; ++task) callers_[task] = UserName(task * 37);
    callers_[5] = "Nobody At All";
    thread_ = std::thread([this] { Loop(); });
  }
  ~GetMailLoop() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int runs() const { return runs_; }
  int damaged() const { return damaged_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  void Loop() {
    while (!stop_) {
      for (int task = 1; task <= 5 && !stop_; ++task) {
        const std::string arg = std::to_string(task);
        testboard::RunResult r = RunProgram(getvl3_, {arg}, dir_);
        ++runs_;
        if (r.exit_code != 0) Fail("getvl3 " + arg + " ended with " + std::to_string(r.exit_code));
        if (r.out.find("Data Files Damaged") != std::string::npos) ++damaged_;
        const std::string list = t_->board.ReadFile("OPUS/Vlist" + arg + ".bbs");
        for (const auto& where : hardening::ListedMail(list)) {
          std::lock_guard<std::mutex> lock(addressee_mutex);
          auto it = t_->addressee.find(where);
          if (it == t_->addressee.end() ||
              (it->second != callers_[task] && it->second != "All-Users"))
            Fail("getvl3 " + arg + " listed area " + std::to_string(where.first) + " message " +
                 std::to_string(where.second) + " of someone else");
        }
      }
    }
  }
  void Fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(failures_mutex_);
    if (failures_.size() < 20) failures_.push_back(what);
  }

  CrashSafetyE2E* t_;
  std::string getvl3_, dir_;
  std::map<int, std::string> callers_;
  std::atomic<bool> stop_{false};
  std::atomic<int> runs_{0}, damaged_{0};
  std::mutex failures_mutex_;
  std::vector<std::string> failures_;
  std::thread thread_;

 public:
  static std::mutex addressee_mutex;
};
std::mutex GetMailLoop::addressee_mutex;

int64_t Micros(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

TEST_F(CrashSafetyE2E, UpdateKilledAtAHundredMomentsLeavesAWholePair) {
  // Sanitized builds run several times slower; the board shrinks with them.
  const int per_area = hardening::kSanitized ? 400 : 1000;
  const int per_round = hardening::kSanitized ? 10 : 20;
  AddMessages(per_area * kAreas);
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  ASSERT_TRUE(CheckIndexPair(Data(), Users()).ok);

  GetMailLoop readers(this, getvl3, board.Host("OPUS"));
  // How long an UPDATE with new messages takes, start to end, as it runs
  // below: beside the readers and right after one that was killed (whose
  // temporary files it then replaces).
  int64_t run_us = 0;
  for (int i = 0; i < 3; ++i) {
    {
      std::lock_guard<std::mutex> lock(GetMailLoop::addressee_mutex);
      AddMessages(per_round);
    }
    const pid_t killed = hardening::Spawn(vl3, {"UPDATE"}, board.Host("OPUS"));
    usleep(2000);
    kill(killed, SIGKILL);
    hardening::Wait(killed);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(hardening::Wait(hardening::Spawn(vl3, {"UPDATE"}, board.Host("OPUS"))), 0);
    run_us = std::max(run_us, Micros(start));
  }
  std::string old_data = Data(), old_users = Users();
  int kept_old = 0, got_new = 0, cut_between = 0, finished = 0;
  bool indexed = true;
  for (int k = 0; k < 100; ++k) {
    // New messages once the last ones are in the index, so that every run
    // has the same work to do as the one measured.
    if (indexed) {
      std::lock_guard<std::mutex> lock(GetMailLoop::addressee_mutex);
      AddMessages(per_round);
    }
    // Moments spread from the start to a little past the end of a whole
    // run; the last ten wait several run times, so that a machine slower
    // now than when the run was measured still lets some runs finish.
    const int64_t delay = k < 90 ? run_us * k * 12 / 1000 : run_us * (2 + (k - 90));
    const pid_t pid = hardening::Spawn(vl3, {"UPDATE"}, board.Host("OPUS"));
    const timespec pause{static_cast<time_t>(delay / 1000000),
                         static_cast<long>(delay % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    const int code = hardening::Wait(pid);
    ASSERT_TRUE(code == 0 || code == 128 + SIGKILL) << "kill " << k << ": exit " << code;
    finished += code == 0;

    bool between = false;
    const IndexPair p = ResolvedPair(&between);
    ASSERT_TRUE(p.ok) << "kill " << k << " after " << delay << " us: " << p.why;
    cut_between += between;
    const std::string data = Data(), users = Users();
    indexed = !(data == old_data && users == old_users);
    if (!indexed) {
      ++kept_old;
    } else {
      ++got_new;
      old_data = data;
      old_users = users;
    }
  }
  readers.Stop();
  for (const std::string& f : readers.failures()) ADD_FAILURE() << f;
  EXPECT_GT(readers.runs(), 0);
  EXPECT_GT(kept_old, 0) << "no kill landed before the renames";
  EXPECT_GT(got_new, 0) << "no run got as far as the renames";
  std::printf(
      "UPDATE %lld us; kills: %d old pair, %d new pair (%d cut between renames, %d not killed); "
      "GETVL3: %d runs, %d damaged endings\n",
      static_cast<long long>(run_us), kept_old, got_new, cut_between, finished, readers.runs(),
      readers.damaged());

  // No mail is lost: one UPDATE to the end holds what the board holds.
  ASSERT_EQ(Run(vl3, {"UPDATE"}).exit_code, 0);
  const IndexPair last = CheckIndexPair(Data(), Users());
  ASSERT_TRUE(last.ok) << last.why;
  EXPECT_EQ(last.mail_by_key, Expected());
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.$$$"));
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.$$$"));
}

// A kill between the two renames, made by hand: the new data file beside
// the old user index, the new user index under its temporary name.
TEST_F(CrashSafetyE2E, RunCutBetweenItsRenamesIsReadAndFinishedAsTheNewPair) {
  AddMessages(600);
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const std::string old_users = Users();
  // Messages renumbered by the sysop: the users' records come in another order.
  for (int n = 1; n <= 60; ++n) {
    board.Remove("OPUS/AREA1/" + std::to_string(n) + ".MSG");
    addressee.erase({1, n});
  }
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const std::string new_users = Users();
  const IndexPair fresh = CheckIndexPair(Data(), new_users);
  ASSERT_TRUE(fresh.ok);
  board.WriteFile("OPUS/VL3_USER.BBS", old_users);
  board.WriteFile("OPUS/VL3_USER.$$$", new_users);
  ASSERT_FALSE(CheckIndexPair(Data(), old_users).ok) << "the old index must not fit the new data";

  for (int task = 1; task <= 4; ++task) {
    const std::string arg = std::to_string(task);
    testboard::RunResult r = Run(getvl3, {arg});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.find("Damaged"), std::string::npos) << r.out;
    const MailSet listed = hardening::ListedMail(board.ReadFile("OPUS/Vlist" + arg + ".bbs"));
    EXPECT_EQ(listed, fresh.mail_by_key.at(testboard::NameField(UserName(task * 37), 12)))
        << "task " << arg;
  }
  EXPECT_TRUE(board.Exists("OPUS/VL3_USER.$$$")) << "GETVL3 changes no index file";

  // The next run puts the waiting user index in place first.
  ASSERT_EQ(Run(vl3, {"UPDATE"}).exit_code, 0);
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.$$$"));
  const IndexPair after = CheckIndexPair(Data(), Users());
  ASSERT_TRUE(after.ok) << after.why;
  EXPECT_EQ(after.mail_by_key, fresh.mail_by_key);
}

// The top-level names of dir, and which of its files hold text.
std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}
std::vector<std::string> FilesHolding(const std::string& dir, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && testboard::ReadBytes(e.path()).find(text) != std::string::npos)
      found.push_back(e.path().filename().string());
  return found;
}

// A report killed in the middle (at the open of an area's description,
// well into the caller's texts) leaves its shadow with that caller's texts in it; the
// line's next report, for another caller, leaves the board's directory as
// it was, with nothing of the killed caller's anywhere in it.  So too for
// a killed run that wrote a shadow of its own beside a report that held
// the line's shadow ("<name>.<pid>", made here by holding that lock).
TEST_F(CrashSafetyE2E, AReportKilledMidWayLeavesNothingOnceTheLinesNextHasRun) {
  const std::string secret = "Only for the first caller: the safe's code is 4711.";
  for (int n = 1; n <= 50; ++n) {
    testboard::Message m;
    m.to = UserName(37);
    m.text = secret + " " + std::string(200, 'x') + "\r";
    board.AddMessage(n <= 48 ? "AREA1" : "AREA2", n <= 48 ? n : n - 48, m);
  }
  top[1] = 48;
  top[2] = 2;
  // The list with each area's description: AREA2's, as DOS names it, is
  // opened once AREA1's texts are written.
  board.WriteFile("OPUS/AREA2/DIR.BBS", "Second area\r\n");
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA7, "\x02");  // OutputFormat
  AddMessages(30);
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const std::string opus = board.Host("OPUS");
  // What the directory holds with the line's display files.
  std::set<std::string> before = NamesIn(opus);
  before.insert({"Vlist1.bbs", "msgbase1.bbs"});
  for (int run = 0; run < 2; ++run) {  // the files made, then replaced
    ASSERT_EQ(Run(getvl3, {"1"}).exit_code, 0);
    EXPECT_EQ(NamesIn(opus), before);
  }
  std::map<std::string, std::string> env = {{"LD_PRELOAD", VL3_FAULT_SHIM},
                                            {"VL3_FAULT_KILL", "DIR.BBS"}};
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  for (const bool line_busy : {false, true}) {
    SCOPED_TRACE(line_busy ? "beside a running report" : "alone");
    board.SetLastUser('1', UserName(37));
    // A report under way on the line holds its shadow's lock.
    int held = -1;
    if (line_busy) {
      held = open((opus + "/Vlist1.bbs.$$$").c_str(), O_RDWR | O_CREAT, 0644);
      ASSERT_GE(held, 0);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    const auto killed = RunProgram(getvl3, {"1"}, opus, "", env);
    ASSERT_EQ(killed.exit_code, 128 + SIGKILL) << killed.err;
    EXPECT_FALSE(FilesHolding(opus, secret).empty()) << "the kill came before any text was written";
    if (held >= 0) {
      EXPECT_EQ(NamesIn(opus).size(), before.size() + 3);  // two shadows and the held one
      close(held);
    }
    board.SetLastUser('1', UserName(74));
    const auto next = Run(getvl3, {"1"});
    ASSERT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(NamesIn(opus), before);
    EXPECT_EQ(FilesHolding(opus, secret), std::vector<std::string>{});
    EXPECT_NE(board.ReadFile("OPUS/Vlist1.bbs").find("You have mail"), std::string::npos);
  }
}

}  // namespace
