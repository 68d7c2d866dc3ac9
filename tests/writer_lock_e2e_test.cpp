// SPDX-License-Identifier: MIT
// Two board lines that write the index at the same moment: COMPILE and
// UPDATE take turns on the writer lock, so every run ends normally and the
// pair they leave holds exactly the board's mail, with every line's new
// mail and received-mail refresh in it.  A writer that cannot get the lock
// in time gives up with a message; a caller never trusts a half-written
// user index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <pwd.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/hardening_support.h"
#include "tests/testlib/board.h"

namespace {

using hardening::CheckIndexPair;
using hardening::IndexPair;
using hardening::MailSet;
using hardening::UserName;
using testboard::Board;

constexpr int kUsers = 40;
constexpr int kAreas = 2;
constexpr uint16_t kRecd = 0x0004;

// The lock a writer holds, taken by the test itself; or the output
// directory held by someone who can read it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path, bool directory = false)
      : fd_(directory ? open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                      : open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// What one mail map has that the other lacks, for a failure message.
std::string Difference(const std::map<std::string, MailSet>& got,
                       const std::map<std::string, MailSet>& want) {
  std::string out;
  auto side = [&](const std::map<std::string, MailSet>& a, const std::map<std::string, MailSet>& b,
                  const char* label) {
    for (const auto& [key, set] : a) {
      auto other = b.find(key);
      for (const auto& m : set)
        if (other == b.end() || !other->second.count(m))
          out += std::string(label) + " " + key.c_str() + " " + std::to_string(m.first) + "/" +
                 std::to_string(m.second) + "\n";
    }
  };
  side(got, want, "extra");
  side(want, got, "missing");
  return out;
}

// Counts the opens of one file in a directory from the moment it is made,
// so a test knows that a program has got as far as that file.
class OpenWatch {
 public:
  OpenWatch(const std::string& dir, std::string name)
      : fd_(inotify_init1(IN_NONBLOCK)), name_(std::move(name)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_OPEN), 0) << dir;
  }
  ~OpenWatch() { close(fd_); }

  // Whether the file has been opened n times, waiting up to a minute (a
  // busy machine may be slow to start the program).
  bool WaitForOpens(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (opens_ < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      alignas(inotify_event) char buf[4096];
      const ssize_t got = read(fd_, buf, sizeof buf);
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0 && name_ == e->name) ++opens_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return true;
  }

 private:
  int fd_;
  std::string name_;
  int opens_ = 0;
};

class WriterLockE2E : public ::testing::Test {
 public:
  Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());
  struct Sent {
    std::string to;
    bool received = false;
  };
  std::map<std::pair<int, int>, Sent> messages;  // (area, number)
  std::array<int, kAreas + 1> top{};
  int written = 0;

  void SetUp() override {
    std::vector<std::pair<std::string, uint8_t>> users;
    for (int u = 1; u <= kUsers; ++u) users.push_back({UserName(u), 0xFE});
    board.SetUsers(users);
    for (int a = 1; a <= kAreas; ++a) board.AddArea(a, "AREA" + std::to_string(a));
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail today\r\n");
    // Lines 1 and 2 each have their own last caller, whose refresh the
    // UPDATE of that line applies.
    board.SetLastUser('R', UserName(3));
    board.SetLastUser('1', UserName(1));
    board.SetLastUser('2', UserName(2));
    testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");  // RescanOnUpdate
    hardening::UseListColours(getvl3);
  }

  void Write(int area, int number, const std::string& to, uint16_t attribute) {
    testboard::Message m;
    m.to = to;
    m.attribute = attribute;
    board.AddMessage("AREA" + std::to_string(area), number, m);
  }

  // n new messages, every tenth one for the callers of lines 1 and 2, who
  // read one in each round: nobody nears the 50 entries a record holds.
  void AddMessages(int n) {
    for (int i = 0; i < n; ++i, ++written) {
      const int area = written % kAreas + 1;
      const int number = ++top[area];
      const std::string to =
          written % 10 == 0 ? UserName(written % 2 + 1) : UserName(written * 13 % kUsers + 1);
      Write(area, number, to, 0);
      messages[{area, number}] = {to, false};
    }
  }

  // The callers of lines 1 and 2 read one more of their messages each.
  void CallersRead() {
    for (const std::string& caller : {UserName(1), UserName(2)}) {
      for (auto& [where, sent] : messages) {
        if (sent.to != caller || sent.received) continue;
        sent.received = true;
        Write(where.first, where.second, sent.to, kRecd);
        break;
      }
    }
  }

  // What the board holds: every message not yet received, for its addressee.
  std::map<std::string, MailSet> Expected() const {
    std::map<std::string, MailSet> mail;
    for (const auto& [where, sent] : messages)
      if (!sent.received) mail[testboard::NameField(sent.to, 12)].insert(where);
    return mail;
  }

  std::string Data() const { return board.ReadFile("OPUS/VL3_Data.BBS"); }
  std::string Users() const { return board.ReadFile("OPUS/VL3_USER.BBS"); }
  std::string LockPath() const { return board.Host("OPUS/VL3_LOCK.LCK"); }

  testboard::RunResult Vl3(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env = {}) {
    return testboard::RunProgram(vl3, args, board.Host("OPUS"), {}, env);
  }
};

// GETVL3 for lines 1 and 2 over and over while the writers run: a caller
// is never told that the files are damaged or missing.
class Readers {
 public:
  Readers(std::string getvl3, std::string dir) : getvl3_(std::move(getvl3)), dir_(std::move(dir)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        for (const char* task : {"1", "2"}) {
          testboard::RunResult r = testboard::RunProgram(getvl3_, {task}, dir_);
          ++runs_;
          if (r.exit_code != 0 || r.out.find("Damaged") != std::string::npos ||
              r.out.find("Missing") != std::string::npos) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failures_.size() < 10)
              failures_.push_back("getvl3 " + std::string(task) + ": exit " +
                                  std::to_string(r.exit_code) + ": " + r.out);
          }
        }
      }
    });
  }
  ~Readers() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int runs() const { return runs_; }
  std::vector<std::string> failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 private:
  std::string getvl3_, dir_;
  std::atomic<bool> stop_{false};
  std::atomic<int> runs_{0};
  std::mutex mutex_;
  std::vector<std::string> failures_;
  std::thread thread_;
};

// Two writers started together; their exit codes.
std::pair<int, int> RunTogether(const std::string& program, const std::vector<std::string>& first,
                                const std::vector<std::string>& second, const std::string& dir) {
  const pid_t a = hardening::Spawn(program, first, dir);
  const pid_t b = hardening::Spawn(program, second, dir);
  const int code_a = hardening::Wait(a);
  return {code_a, hardening::Wait(b)};
}

TEST_F(WriterLockE2E, TwoLinesWritingAtOnceBothLand) {
  AddMessages(200);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  Readers readers(getvl3, board.Host("OPUS"));
  struct Round {
    std::vector<std::string> first, second;
  };
  const std::vector<Round> kinds = {{{"UPDATE", "1"}, {"UPDATE", "2"}},
                                    {{"UPDATE", "1"}, {"COMPILE"}},
                                    {{"COMPILE"}, {"UPDATE", "2"}}};
  const int rounds = hardening::kSanitized ? 12 : 30;
  for (int round = 0; round < rounds; ++round) {
    const Round& kind = kinds[static_cast<size_t>(round) % kinds.size()];
    AddMessages(20);
    CallersRead();
    const auto [a, b] = RunTogether(vl3, kind.first, kind.second, board.Host("OPUS"));
    const std::string what =
        "round " + std::to_string(round) + ": " + kind.first[0] + " with " + kind.second[0];
    ASSERT_EQ(a, 0) << what;
    ASSERT_EQ(b, 0) << what;
    const IndexPair pair = CheckIndexPair(Data(), Users());
    ASSERT_TRUE(pair.ok) << what << ": " << pair.why;
    ASSERT_EQ(Difference(pair.mail_by_key, Expected()), "") << what;
  }
  readers.Stop();
  EXPECT_GT(readers.runs(), 0);
  for (const std::string& f : readers.failures()) ADD_FAILURE() << f;
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.$$$"));
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.$$$"));
}

// The lock file deleted, or replaced by another file, over and over while
// writers queue for it: they still take turns, every run ends normally and
// the pair holds exactly the board's mail.
TEST_F(WriterLockE2E, ALockFileDeletedOrReplacedWhileHeldStillLetsOneWriterIn) {
  AddMessages(100);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> vandalised{0};
  std::thread vandal([&] {
    const std::string other = board.Host("OPUS/other.lck");
    for (int i = 0; !stop; ++i) {
      if (i % 2 == 0) {
        if (unlink(LockPath().c_str()) == 0) ++vandalised;
      } else {
        testboard::WriteBytes(other, "");
        if (rename(other.c_str(), LockPath().c_str()) == 0) ++vandalised;
      }
      std::this_thread::yield();
    }
  });
  const std::vector<std::vector<std::string>> writers = {
      {"UPDATE", "1"}, {"UPDATE", "2"}, {"COMPILE"}, {"UPDATE", "1"}, {"UPDATE", "2"}};
  const int rounds = hardening::kSanitized ? 8 : 20;
  const auto run_rounds = [&] {
    for (int round = 0; round < rounds; ++round) {
      AddMessages(10);
      CallersRead();
      std::vector<pid_t> pids;
      for (const auto& args : writers)
        pids.push_back(hardening::Spawn(vl3, args, board.Host("OPUS")));
      for (size_t i = 0; i < pids.size(); ++i)
        EXPECT_EQ(hardening::Wait(pids[i]), 0) << "round " << round << ": " << writers[i][0];
      const IndexPair pair = CheckIndexPair(Data(), Users());
      ASSERT_TRUE(pair.ok) << "round " << round << ": " << pair.why;
      ASSERT_EQ(Difference(pair.mail_by_key, Expected()), "") << "round " << round;
    }
  };
  run_rounds();
  stop = true;
  vandal.join();
  EXPECT_GT(vandalised.load(), 0);
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.$$$"));
  EXPECT_FALSE(board.Exists("OPUS/VL3_USER.$$$"));
}

// The second writer reads the pair only once the first has put its own in
// place: an entry that only the first writer's pair holds (its message
// has gone from the board since) is in the second one's result.
TEST_F(WriterLockE2E, SecondWriterWaitsAndThenWorksOnTheFreshPair) {
  AddMessages(40);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  const std::string old_data = Data(), old_users = Users();
  const int gone = ++top[1];
  Write(1, gone, UserName(9), 0);
  messages[{1, gone}] = {UserName(9), false};
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  const std::string first_data = Data(), first_users = Users();
  board.Remove("OPUS/AREA1/" + std::to_string(gone) + ".MSG");
  AddMessages(10);
  board.WriteFile("OPUS/VL3_Data.BBS", old_data);
  board.WriteFile("OPUS/VL3_USER.BBS", old_users);

  HeldLock lock(LockPath());
  OpenWatch watch(board.Host("OPUS"), "VL3_LOCK.LCK");
  const pid_t pid = hardening::Spawn(vl3, {"UPDATE", "1"}, board.Host("OPUS"));
  ASSERT_TRUE(watch.WaitForOpens(1)) << "UPDATE never came to the lock";
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "UPDATE did not wait for the lock";
  EXPECT_EQ(Data(), old_data);
  // The first writer's renames, then its end.
  board.WriteFile("OPUS/VL3_Data.BBS", first_data);
  board.WriteFile("OPUS/VL3_USER.BBS", first_users);
  lock.Release();
  ASSERT_EQ(hardening::Wait(pid), 0);
  const IndexPair pair = CheckIndexPair(Data(), Users());
  ASSERT_TRUE(pair.ok) << pair.why;
  EXPECT_EQ(Difference(pair.mail_by_key, Expected()), "");
}

// The one giving up says who holds the lock: here the test itself, on the
// lock file as a writer holds it, or on the directory.
TEST_F(WriterLockE2E, WriterGivesUpWithAnAbortAfterTheDeadlineNamingTheHolder) {
  testboard::PatchBlock(vl3, ".vl3cfg", 0x709, "\x01");  // ActivateLog
  AddMessages(40);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  const std::string data = Data(), users = Users();
  AddMessages(10);
  std::string me;
  std::getline(std::ifstream("/proc/self/comm"), me);
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  me = "process " + std::to_string(getpid()) + " (" + me + ") of user " + pw->pw_name;
  for (const bool directory : {false, true}) {
    HeldLock lock(directory ? board.Host("OPUS") : LockPath(), directory);
    for (const char* command : {"UPDATE", "COMPILE"}) {
      SCOPED_TRACE(std::string(command) + (directory ? " with the directory held" : ""));
      // COMPILE takes no line number (one given would be said as passed over).
      const std::vector<std::string> args = std::string(command) == "UPDATE"
                                                ? std::vector<std::string>{command, "1"}
                                                : std::vector<std::string>{command};
      testboard::RunResult r = Vl3(args, {{"VL3_LOCK_WAIT_SECONDS", "1"}});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_NE(r.out.find("Index Files Locked by another Compile or Update"), std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find(" ABORTED"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, std::string("vl3: ") + command + ": cannot lock C:\\Opus\\VL3_LOCK.LCK (" +
                           LockPath() + "): " +
                           (directory ? "its directory held by " : "held by ") + me + " for 1 s\n");
      EXPECT_EQ(Data(), data);
      EXPECT_EQ(Users(), users);
    }
  }
  const std::string log = board.ReadFile("OPUS/VL3.LOG");
  for (const char* word : {"Update", "Compile"})
    EXPECT_NE(log.find(std::string(" VL_3 ") + word +
                       " VELLOTAR 3\xE1 Index Files Locked by another Compile or Update\r\n"),
              std::string::npos)
        << word << log;
}

// Whatever stands under the lock file's name that is not a plain file is
// refused with a run-time error, before anything is read or written: a
// writer never goes on unlocked, nor creates a file where a link points.
TEST_F(WriterLockE2E, ALockFileThatIsNoPlainFileIsRefused) {
  AddMessages(20);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  const std::string data = Data(), users = Users();
  AddMessages(10);
  const std::string target = board.Host("OPUS/elsewhere");
  struct Case {
    const char* what;
    bool target_made;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a link to nowhere", false,
       [&] { ASSERT_EQ(symlink(target.c_str(), LockPath().c_str()), 0); }},
      {"a link to a file", true,
       [&] {
         testboard::WriteBytes(target, "");
         ASSERT_EQ(symlink(target.c_str(), LockPath().c_str()), 0);
       }},
      {"a FIFO", false, [&] { ASSERT_EQ(mkfifo(LockPath().c_str(), 0600), 0); }},
      {"a directory", false, [&] { ASSERT_EQ(mkdir(LockPath().c_str(), 0700), 0); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(LockPath());
    std::filesystem::remove(target);
    c.make();
    for (const char* command : {"UPDATE", "COMPILE"}) {
      SCOPED_TRACE(std::string(command) + " with " + c.what);
      testboard::RunResult r = Vl3({command, "1"});
      EXPECT_EQ(r.exit_code, 5) << r.out << r.err;
      EXPECT_NE(r.out.find("Runtime error 005"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find(": cannot lock C:\\Opus\\VL3_LOCK.LCK (" + LockPath() +
                           "): not a plain file\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(Data(), data);
      EXPECT_EQ(Users(), users);
    }
    EXPECT_EQ(std::filesystem::exists(target), c.target_made) << c.what << ": a link made a file";
  }
  std::filesystem::remove(LockPath());
  // A fresh lock file is its owner's alone.
  const mode_t old_mask = umask(0);
  const testboard::RunResult r = Vl3({"UPDATE", "1"});
  umask(old_mask);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat(LockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A writer between its renames, as a caller may find it: the new data file
// in place beside the old user index, and the new user index only just
// begun under its temporary name.  The caller reads again until the writer
// has put the whole new pair in place, instead of trusting the empty
// temporary file or calling the files damaged.
TEST_F(WriterLockE2E, CallerWaitsForTheWriterInsteadOfItsUnfinishedUserIndex) {
  Write(1, 1, UserName(1), 0);
  Write(1, 2, UserName(2), 0);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  const std::string old_users = Users();
  // Line 1's caller now has message 3 only, and comes after line 2's.
  board.Remove("OPUS/AREA1/1.MSG");
  Write(1, 3, UserName(1), 0);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  const std::string new_users = Users();
  ASSERT_FALSE(CheckIndexPair(Data(), old_users).ok)
      << "the old user index must not fit the new data";

  HeldLock lock(LockPath());
  board.WriteFile("OPUS/VL3_USER.BBS", old_users);
  board.WriteFile("OPUS/VL3_USER.$$$", "");
  testboard::RunResult r;
  OpenWatch watch(board.Host("OPUS"), "VL3_USER.BBS");
  std::thread caller([&] { r = testboard::RunProgram(getvl3, {"1"}, board.Host("OPUS")); });
  // Past its first look and the one at once after it.
  const bool retried = watch.WaitForOpens(3);
  // The writer finishes its user index and renames it into place, then ends.
  board.WriteFile("OPUS/VL3_USER.$$$", new_users);
  std::filesystem::rename(board.Host("OPUS/VL3_USER.$$$"), board.Host("OPUS/VL3_USER.BBS"));
  lock.Release();
  caller.join();
  ASSERT_TRUE(retried) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  Found"), std::string::npos) << r.out;
  EXPECT_EQ(hardening::ListedMail(board.ReadFile("OPUS/Vlist1.bbs")), (MailSet{{1, 3}})) << r.out;
}

// A writer killed between its two renames left the new user index
// pending.  COMPILE puts it in place before its scan, which may take long,
// so callers are not kept waiting on a pair that does not fit meanwhile.
TEST_F(WriterLockE2E, CompileFinishesAPendingRenameBeforeItsScan) {
  Write(1, 1, UserName(1), 0);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  const std::string old_users = Users();
  Write(1, 2, UserName(2), 0);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  board.WriteFile("OPUS/VL3_USER.$$$", Users());
  board.WriteFile("OPUS/VL3_USER.BBS", old_users);

  // One queue for both watches, so the order of the events is the order
  // of the work.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int output_dir = inotify_add_watch(fd, board.Host("OPUS").c_str(), IN_MOVED_FROM);
  const int area_dir = inotify_add_watch(fd, board.Host("OPUS/AREA1").c_str(), IN_OPEN);
  ASSERT_GE(output_dir, 0);
  ASSERT_GE(area_dir, 0);
  for (const char* threads : {"1", ""}) {
    SCOPED_TRACE(std::string("VL3_SCAN_THREADS=") + threads);
    if (*threads == 0) {
      board.WriteFile("OPUS/VL3_USER.$$$", Users());
      board.WriteFile("OPUS/VL3_USER.BBS", old_users);
    }
    ASSERT_EQ(Vl3({"COMPILE"}, {{"VL3_SCAN_THREADS", threads}}).exit_code, 0);
    std::vector<std::string> events;
    alignas(inotify_event) char buf[8192];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        events.push_back(e->wd == area_dir ? "area" : e->len > 0 ? e->name : "?");
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "VL3_USER.$$$") << "the area was read before the rename";
    EXPECT_FALSE(board.Exists("OPUS/VL3_USER.$$$"));
    const IndexPair pair = CheckIndexPair(Data(), Users());
    EXPECT_TRUE(pair.ok) << pair.why;
  }
  close(fd);
}

// A writer killed between its renames, and no writer since: the new data
// file beside the old user index, the new user index pending.  A caller
// who has mail only since then is in the pending user index alone, and is
// shown that mail, as is one whose record in the old user index no longer
// fits.
TEST_F(WriterLockE2E, CallerOnlyInThePendingUserIndexIsFound) {
  Write(1, 1, UserName(1), 0);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  const std::string old_users = Users();
  Write(1, 2, UserName(2), 0);
  board.Remove("OPUS/AREA1/1.MSG");
  Write(1, 3, UserName(1), 0);
  ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  board.WriteFile("OPUS/VL3_USER.$$$", Users());
  board.WriteFile("OPUS/VL3_USER.BBS", old_users);
  for (const auto& [task, mail] :
       std::vector<std::pair<std::string, MailSet>>{{"2", {{1, 2}}}, {"1", {{1, 3}}}}) {
    SCOPED_TRACE("line " + task);
    const testboard::RunResult r = testboard::RunProgram(getvl3, {task}, board.Host("OPUS"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("  Found"), std::string::npos) << r.out;
    EXPECT_EQ(hardening::ListedMail(board.ReadFile("OPUS/Vlist" + task + ".bbs")), mail) << r.out;
  }
  EXPECT_EQ(Users(), old_users) << "a caller puts nothing in place";
}

}  // namespace
