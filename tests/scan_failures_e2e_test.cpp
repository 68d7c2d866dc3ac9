// SPDX-License-Identifier: MIT
// What COMPILE does when the system fails it in the middle of the scan: a
// message that is gone or may not be read is skipped; no descriptor or
// memory left, or an I/O error, ends the run with a run-time error that
// names the file, the index pair as it was; an area directory removed
// while the run is in it is missing, as one removed a moment earlier.
// Every way of scanning ends alike: the same exit code, screen, output and
// index files as the scan on one thread.
//
// Faults are made by a preloaded library (tests/testlib/fault_shim.c) and
// by a descriptor limit (prlimit).  The library sees the calls of the
// main thread and of workers making plain calls, not the kernel's own of
// an io_uring: the ring's ways of reading meet only the faults that do
// not depend on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/testlib/board.h"
#include "tests/testlib/index_pair.h"

namespace {

using testboard::Board;
using Env = std::map<std::string, std::string>;

struct Outcome {
  int exit_code = -1;
  std::string out, err, screen, data, users;
};

const Env kOneThread = {{"VL3_SCAN_THREADS", "1"}, {"VL3_SCAN_IO", ""}};
const Env kPlainWorkers2 = {{"VL3_SCAN_THREADS", "2"}, {"VL3_SCAN_IO", "threads"}};
const Env kPlainWorkers8 = {{"VL3_SCAN_THREADS", "8"}, {"VL3_SCAN_IO", "threads"}};
const Env kRing8 = {{"VL3_SCAN_THREADS", "8"}, {"VL3_SCAN_IO", "uring"}};
const Env kDefault = {{"VL3_SCAN_THREADS", ""}, {"VL3_SCAN_IO", ""}};

std::string Describe(const Env& env) {
  std::string s;
  for (const auto& [k, v] : env) s += k + "=" + (v.empty() ? "(unset)" : v) + " ";
  return s;
}

std::string Shim() { return VL3_FAULT_SHIM; }

class ScanFailuresE2E : public ::testing::Test {
 protected:
  Board board;
  // The index pair a failed run must leave as it was.
  std::string old_data = "old data index", old_users = "old user index";

  // Three areas of 300 messages each, addressed to 30 users in turn.
  void SetUp() override {
    std::vector<std::pair<std::string, uint8_t>> users;
    for (int u = 1; u <= 30; ++u) users.push_back({"User " + std::to_string(u), 10});
    board.SetUsers(users);
    for (int a = 1; a <= 3; ++a) {
      const std::string dir = "AREA0" + std::to_string(a);
      board.AddArea(a, dir);
      for (int n = 1; n <= 300; ++n)
        board.AddMessage(dir, n, testboard::MessageTo("User " + std::to_string(n % 30 + 1)));
    }
  }

  Outcome Run(const Env& mode, const Env& faults, const std::vector<std::string>& prefix = {}) {
    board.WriteFile("OPUS/VL3_Data.BBS", old_data);
    board.WriteFile("OPUS/VL3_USER.BBS", old_users);
    board.Remove("screen.dump");
    Env env = mode;
    for (const auto& [k, v] : faults) env[k] = v;
    env["VL3_SCREEN_DUMP"] = board.Host("screen.dump");
    if (!faults.empty()) {
      env["LD_PRELOAD"] = Shim();
      // A sanitizer's run-time wants to come first; the shim wraps only
      // system calls.
      const char* asan = std::getenv("ASAN_OPTIONS");
      env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    }
    std::string program = testboard::BuiltProgram("vl3");
    std::vector<std::string> args = {"COMPILE"};
    if (!prefix.empty()) {
      args = prefix;
      args.push_back(program);
      args.push_back("COMPILE");
      program = args[0];
      args.erase(args.begin());
    }
    const testboard::RunResult r =
        testboard::RunProgramWithin(60, program, args, board.Host("OPUS"), "", env);
    return Outcome{r.exit_code,
                   r.out,
                   r.err,
                   board.ReadFile("screen.dump"),
                   board.ReadFile("OPUS/VL3_Data.BBS"),
                   board.ReadFile("OPUS/VL3_USER.BBS")};
  }

  // The entries of area 'area', message msg, in the index of o.
  static int EntriesFor(const Outcome& o, int area, int msg) {
    int n = 0;
    for (const testboard::Mail& m : testboard::Decode(o.data, o.users).mail)
      for (auto [a, stored] : m.msgs) n += a == area && stored % 9999 == msg % 9999;
    return n;
  }
};

void ExpectSame(const Outcome& want, const Outcome& got, const std::string& what) {
  EXPECT_EQ(got.exit_code, want.exit_code) << what << got.out << got.err;
  EXPECT_EQ(got.out, want.out) << what;
  EXPECT_EQ(got.err, want.err) << what;
  EXPECT_TRUE(got.screen == want.screen) << what << ": the screens differ";
  EXPECT_TRUE(got.data == want.data) << what << ": VL3_Data.BBS differs";
  EXPECT_TRUE(got.users == want.users) << what << ": VL3_USER.BBS differs";
}

TEST_F(ScanFailuresE2E, AFileThatFailsEndsTheRunUnlessItIsGoneOrUnreadable) {
  const Outcome clean = Run(kOneThread, {});
  ASSERT_EQ(clean.exit_code, 0) << clean.out << clean.err;
  ASSERT_EQ(EntriesFor(clean, 1, 137), 1);
  const std::string host = board.Host("OPUS/AREA01/137.MSG");
  struct Case {
    const char* what;
    Env faults;
    int exit_code;  // 0: the run goes on
    int entries;    // of the message, after a run that goes on
  };
  const std::vector<Case> cases = {
      {"gone since the listing", {{"VL3_FAULT_OPEN", "137.MSG:2"}}, 0, 0},
      {"not readable by its permissions", {{"VL3_FAULT_OPEN", "137.MSG:13"}}, 0, 0},
      {"not permitted", {{"VL3_FAULT_OPEN", "137.MSG:1"}}, 0, 0},
      {"no descriptor left", {{"VL3_FAULT_OPEN", "137.MSG:24"}}, 4, 0},
      {"no descriptor left in the system", {{"VL3_FAULT_OPEN", "137.MSG:23"}}, 4, 0},
      {"no memory left", {{"VL3_FAULT_OPEN", "137.MSG:12"}}, 162, 0},
      {"an I/O error at the open", {{"VL3_FAULT_OPEN", "137.MSG:5"}}, 162, 0},
      {"an I/O error at the read", {{"VL3_FAULT_READ", "137.MSG:5"}}, 160, 0},
      // The main thread opens it again, and that counts.
      {"no descriptor left to a worker", {{"VL3_FAULT_OPEN", "137.MSG:24:worker"}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome serial = Run(kOneThread, c.faults);
    EXPECT_EQ(serial.exit_code, c.exit_code) << serial.out << serial.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(EntriesFor(serial, 1, 137), c.entries);
      EXPECT_EQ(serial.err, "");
    } else {
      EXPECT_NE(serial.out.find("Runtime error"), std::string::npos) << serial.out;
      EXPECT_NE(serial.err.find(host), std::string::npos) << serial.err;
      EXPECT_EQ(serial.data, old_data);
      EXPECT_EQ(serial.users, old_users);
    }
    for (const Env& mode : {kPlainWorkers2, kPlainWorkers8})
      ExpectSame(serial, Run(mode, c.faults), Describe(mode));
  }
}

// However many workers the cores give, the scan takes no more
// descriptors than the limit leaves: every message is found, or the run
// ends with the documented error, never with fewer entries.
TEST_F(ScanFailuresE2E, UnderADescriptorLimitEveryMessageIsFoundOrTheRunSaysSo) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  const Outcome clean = Run(kOneThread, {});
  ASSERT_EQ(clean.exit_code, 0);
  for (const char* limit : {"--nofile=12", "--nofile=16", "--nofile=24", "--nofile=40"}) {
    for (const Env& mode : {kOneThread, kPlainWorkers8, kRing8, kDefault}) {
      const std::string what = std::string(limit) + " " + Describe(mode);
      const Outcome o = Run(mode, {}, {"/usr/bin/prlimit", limit});
      if (o.exit_code == 0) {
        EXPECT_TRUE(o.data == clean.data && o.users == clean.users) << what << ": entries lost";
        EXPECT_EQ(o.screen, clean.screen) << what;
      } else {
        EXPECT_EQ(o.exit_code, 4) << what << o.out << o.err;
        EXPECT_NE(o.err.find(board.root()), std::string::npos) << what << o.err;
        EXPECT_EQ(o.data, old_data) << what;
      }
    }
  }
  // At 16 descriptors the scan works as on one thread.
  const Outcome at16 = Run(kDefault, {}, {"/usr/bin/prlimit", "--nofile=16"});
  EXPECT_EQ(at16.exit_code, 0) << at16.out << at16.err;
}

// An area directory removed while COMPILE runs, before the scan enters
// it, just after, or while its messages are read: missing, on the screen
// and on standard error with its path, and nothing of it in the index.
TEST_F(ScanFailuresE2E, AnAreaRemovedDuringTheRunIsMissingWhateverTheWayOfScanning) {
  struct Case {
    const char* when;
    bool ring_sees_it;  // the fault comes at a call the main thread makes
  };
  for (const Case& c : {Case{"enter", true}, Case{"entered", true}, Case{"150.MSG", false}}) {
    SCOPED_TRACE(c.when);
    std::vector<Env> modes = {kOneThread, kPlainWorkers2, kPlainWorkers8};
    if (c.ring_sees_it) modes.push_back(kRing8);
    Outcome serial;
    for (const Env& mode : modes) {
      // The area back in place for every run.
      board.Remove("OPUS/AREA02");
      for (int n = 1; n <= 300; ++n)
        board.AddMessage("AREA02", n, testboard::MessageTo("User " + std::to_string(n % 30 + 1)));
      const Outcome o = Run(mode, {{"VL3_FAULT_REMOVE", std::string("AREA02:") + c.when}});
      if (&mode == &modes[0]) {
        serial = o;
        EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
        EXPECT_NE(o.screen.find("C:\\OPUS\\AREA02 is Missing"), std::string::npos);
        EXPECT_NE(o.err.find(board.Host("OPUS/AREA02")), std::string::npos) << o.err;
        const testboard::Index x = testboard::Decode(o.data, o.users);
        EXPECT_EQ(x.problems, "");
        for (const testboard::Mail& m : x.mail)
          for (auto [a, n] : m.msgs) EXPECT_NE(a, 2) << "message " << n;
        EXPECT_EQ(EntriesFor(o, 3, 300), 1);
      } else {
        ExpectSame(serial, o, Describe(mode));
      }
    }
  }
}

// Standard error says which area directory is missing, each on its line.
TEST_F(ScanFailuresE2E, AMissingAreaIsNamedOnStandardError) {
  board.Remove("OPUS/AREA01");
  board.Remove("OPUS/AREA03");
  const Outcome o = Run(kDefault, {});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, "vl3: COMPILE: cannot enter C:\\OPUS\\AREA01 (" + board.Host("OPUS/AREA01") +
                       "): No such file or directory\n" +
                       "vl3: COMPILE: cannot enter C:\\OPUS\\AREA03 (" + board.Host("OPUS/AREA03") +
                       "): No such file or directory\n");
  EXPECT_GT(EntriesFor(o, 2, 5), 0);
}

// The refresh of the last caller's mail goes by the scan's rule: a message
// that is gone or may not be read keeps its entry; an I/O error, or no
// descriptor left, at its open ends the run with a run-time error that
// names it, the index pair as it was, rather than keeping the entry
// without a word.
TEST(RefreshFailuresE2E, AnOpenThatFailsEndsTheRunUnlessTheMessageIsGoneOrUnreadable) {
  Board board;
  board.SetUsers({{"Jo Caller", 10}});
  board.AddArea(1, "MAIL");
  board.AddMessage("MAIL", 1, testboard::MessageTo("Jo Caller"));
  board.AddMessage("MAIL", 2, testboard::MessageTo("Jo Caller"));
  board.SetLastUser('1', "Jo Caller");
  const std::string vl3 = testboard::CopyProgram("vl3", board.root());
  testboard::PatchBlock(vl3, ".vl3cfg", 0x701, "\x01");  // CheckRcvdMail
  testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");  // RescanOnUpdate
  const std::string opus = board.Host("OPUS");
  ASSERT_EQ(testboard::RunProgram(vl3, {"COMPILE"}, opus).exit_code, 0);
  // The caller has read message 2 since.
  board.AddMessage("MAIL", 2, testboard::MessageTo("Jo Caller", 4));
  const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  const std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
  const auto listed = [&](int msg) {
    int n = 0;
    for (const testboard::Mail& m :
         testboard::Decode(board.ReadFile("OPUS/VL3_Data.BBS"), board.ReadFile("OPUS/VL3_USER.BBS"))
             .mail)
      for (auto [a, stored] : m.msgs) n += a == 1 && stored == msg;
    return n;
  };
  struct Case {
    const char* what;
    Env faults;
    int exit_code;
    int entries;  // of message 2 after a run that goes on
  };
  const Case cases[] = {
      {"no fault", {}, 0, 0},
      {"gone since the index run", {{"VL3_FAULT_OPEN", "2.MSG:2"}}, 0, 1},
      {"not readable by its permissions", {{"VL3_FAULT_OPEN", "2.MSG:13"}}, 0, 1},
      {"an I/O error at the open", {{"VL3_FAULT_OPEN", "2.MSG:5"}}, 162, 0},
      {"no descriptor left", {{"VL3_FAULT_OPEN", "2.MSG:24"}}, 4, 0},
      {"an I/O error at the read", {{"VL3_FAULT_EIO", "MAIL/2.MSG"}}, 160, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.WriteFile("OPUS/VL3_Data.BBS", data);
    board.WriteFile("OPUS/VL3_USER.BBS", users);
    Env env = c.faults;
    if (!env.empty()) {
      env["LD_PRELOAD"] = Shim();
      const char* asan = std::getenv("ASAN_OPTIONS");
      env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    }
    const testboard::RunResult r =
        testboard::RunProgramWithin(60, vl3, {"UPDATE", "1"}, opus, "", env);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(listed(2), c.entries);
      EXPECT_EQ(listed(1), 1);
      continue;
    }
    EXPECT_NE(r.out.find("Runtime error"), std::string::npos) << r.out;
    EXPECT_TRUE(board.ReadFile("OPUS/VL3_Data.BBS") == data) << "the index pair was changed";
    EXPECT_TRUE(board.ReadFile("OPUS/VL3_USER.BBS") == users);
    EXPECT_NE(r.err.find(board.Host("OPUS/MAIL/2.MSG")), std::string::npos) << r.err;
  }
  // The line names the message by its DOS path as well.
  const char* asan = std::getenv("ASAN_OPTIONS");
  for (const auto& [fault, said] :
       std::map<std::string, std::string>{{"VL3_FAULT_OPEN", "open"}, {"VL3_FAULT_READ", "read"}}) {
    const testboard::RunResult r = testboard::RunProgramWithin(
        60, vl3, {"UPDATE", "1"}, opus, "",
        {{"LD_PRELOAD", Shim()},
         {fault, "2.MSG:5"},
         {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "vl3: UPDATE: cannot " + said + " C:\\OPUS\\MAIL\\2.MSG (" +
                  board.Host("OPUS/MAIL/2.MSG") + "): Input/output error\n");
  }
}

// An area file that is no plain file is passed over by COMPILE, as DOS
// passes over a directory of that name, and said on standard error with
// what it is and what is left out; the screen and the index are those of
// a board without it.
TEST(AreaFileFailuresE2E, AnAreaFileThatIsNoPlainFileIsSaidAndLeftOut) {
  Board board;
  board.SetUsers({{"Jo Caller", 10}});
  for (int a : {1, 3}) {
    const std::string dir = "AREA0" + std::to_string(a);
    board.AddArea(a, dir);
    board.AddMessage(dir, 1, testboard::MessageTo("Jo Caller"));
  }
  const std::string vl3 = testboard::CopyProgram("vl3", board.root());
  const std::string opus = board.Host("OPUS");
  const std::string area_file = board.Host("OPUS/SYSTEM3.BBS");
  const std::string area_bytes = board.ReadFile("OPUS/SYSTEM3.BBS");
  board.Remove("OPUS/SYSTEM3.BBS");
  const testboard::RunResult without =
      testboard::RunProgram(vl3, {"COMPILE"}, opus, "", {{"VL3_SCREEN_DUMP", ""}});
  ASSERT_EQ(without.exit_code, 0) << without.err;
  const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  const std::string said =
      "vl3: COMPILE: cannot open C:\\OPUS\\SYSTEM3.BBS (" + area_file + "): not a plain file (";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string err;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(area_file.c_str(), 0644), 0); },
       said + "a FIFO); area 3 and its mail are left out\n"},
      {"a directory", [&] { board.MakeDir("OPUS/SYSTEM3.BBS"); },
       said + "a directory); area 3 and its mail are left out\n"},
      {"a device", [&] { std::filesystem::create_symlink("/dev/null", area_file); },
       said + "a device); area 3 and its mail are left out\n"},
      {"a link that leads nowhere",
       [&] { std::filesystem::create_symlink(board.Host("OPUS/gone"), area_file); },
       said + "a symbolic link that leads nowhere); area 3 and its mail are left out\n"},
      {"a FIFO beside a plain file of the same area",
       [&] {
         ASSERT_EQ(mkfifo(area_file.c_str(), 0644), 0);
         board.WriteFile("OPUS/SYSTEM03.BBS", area_bytes);
       },
       said + "a FIFO); it is left out (area 3 comes from another file)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.Remove("OPUS/SYSTEM3.BBS");
    board.Remove("OPUS/SYSTEM03.BBS");
    c.make();
    const testboard::RunResult r = testboard::RunProgramWithin(60, vl3, {"COMPILE"}, opus);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    if (board.Exists("OPUS/SYSTEM03.BBS")) continue;
    EXPECT_EQ(r.out, without.out);
    EXPECT_TRUE(board.ReadFile("OPUS/VL3_Data.BBS") == data) << "the index differs";
  }
}

}  // namespace
