// SPDX-License-Identifier: MIT
// The scan that reads ahead on worker threads ends exactly as the scan on
// one thread does: the same index files, screen, standard output and
// error, log line and exit code, for COMPILE and UPDATE, on a board with
// every oddity a scan meets, whether the workers read through io_uring
// or make the calls themselves.
//
// File modes bind for root too in these runs, so files and an area that
// may not be read are really unreadable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "tests/testlib/board.h"

namespace {

namespace fs = std::filesystem;
using testboard::Board;
using testboard::Message;

struct Outcome {
  int exit_code = -1;
  std::string out, err, screen, data, users, log;
};

void ExpectSame(const Outcome& want, const Outcome& got, const std::string& what) {
  EXPECT_EQ(got.exit_code, want.exit_code) << what;
  EXPECT_EQ(got.out, want.out) << what;
  EXPECT_EQ(got.err, want.err) << what;
  EXPECT_TRUE(got.screen == want.screen) << what << ": the screens differ";
  EXPECT_TRUE(got.data == want.data) << what << ": VL3_Data.BBS differs";
  EXPECT_TRUE(got.users == want.users) << what << ": VL3_USER.BBS differs";
  EXPECT_EQ(got.log, want.log) << what;
}

// The ways of scanning compared with the one-thread scan.
const std::vector<std::map<std::string, std::string>> kParallel = {
    {{"VL3_SCAN_THREADS", "2"}, {"VL3_SCAN_IO", "threads"}},
    {{"VL3_SCAN_THREADS", "2"}, {"VL3_SCAN_IO", "uring"}},
    {{"VL3_SCAN_THREADS", "8"}, {"VL3_SCAN_IO", "uring"}},
    {{"VL3_SCAN_THREADS", ""}, {"VL3_SCAN_IO", ""}},
};
const std::map<std::string, std::string> kSerial = {{"VL3_SCAN_THREADS", "1"}, {"VL3_SCAN_IO", ""}};

std::string Describe(const std::map<std::string, std::string>& env) {
  std::string s;
  for (const auto& [k, v] : env) s += k + "=" + (v.empty() ? "(unset)" : v) + " ";
  return s;
}

Message To(std::string to, uint16_t attribute = 0x0008) {
  return testboard::MessageTo(to, attribute);
}

// A header as a tosser leaves it: the name's NUL followed by leftovers.
Message WithLeftovers(const std::string& to, const std::string& leftovers) {
  Message m;
  m.raw_header =
      testboard::NameField("Tosser") + (to + std::string(1, '\0') + leftovers).substr(0, 36);
  m.raw_header.resize(36 + 36, '\0');
  m.raw_header +=
      testboard::NameField("Subject", 72) + testboard::NameField("01 Jan 26  12:00:00", 20);
  m.raw_header.resize(190, '\0');
  m.raw_header[186] = 0x08;
  return m;
}

class ParallelScanE2E : public ::testing::Test {
 protected:
  Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());

  void SetUp() override {
    testboard::PatchBlock(vl3, ".vl3cfg", 0x701, "\x01\x01");  // CheckRcvdMail, CheckPrivilege
    testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");      // RescanOnUpdate
    testboard::PatchBlock(vl3, ".vl3cfg", 0x708, "\x01\x01");  // EnableToAll, ActivateLog
  }

  void TearDown() override {
    // Let the board be removed again.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(board.root(), ec))
      chmod(e.path().c_str(), 0755);
  }

  void MakeUnreadable(const std::vector<std::string>& paths) {
    for (const std::string& rel : paths) chmod(board.Host(rel).c_str(), 0);
  }

  Outcome Run(const std::string& command, const std::map<std::string, std::string>& mode) {
    board.Remove("OPUS/VL3.LOG");
    board.Remove("screen.dump");
    std::map<std::string, std::string> env = mode;
    env["VL3_SCREEN_DUMP"] = board.Host("screen.dump");
    testboard::RunResult r =
        testboard::RunProgramHonouringModes(60, vl3, {command}, board.Host("OPUS"), env);
    if (r.exit_code == testboard::kModesCannotBind)
      ADD_FAILURE() << "file modes cannot be made to bind";
    Outcome o;
    o.exit_code = r.exit_code;
    o.out = r.out;
    o.err = r.err;
    o.screen = board.ReadFile("screen.dump");
    o.data = board.ReadFile("OPUS/VL3_Data.BBS");
    o.users = board.ReadFile("OPUS/VL3_USER.BBS");
    // The log line's time is the run's own.
    o.log = std::regex_replace(board.ReadFile("OPUS/VL3.LOG"),
                               std::regex("[0-9]{2} [A-Z][a-z]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"),
                               "<time>");
    return o;
  }

  // Every way of scanning against the one-thread scan, from the same
  // index files (none for COMPILE); gives the one-thread outcome.
  Outcome CompareModes(const std::string& command) {
    const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
    const std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
    auto restore = [&] {
      if (command == "UPDATE") {
        board.WriteFile("OPUS/VL3_Data.BBS", data);
        board.WriteFile("OPUS/VL3_USER.BBS", users);
      } else {
        board.Remove("OPUS/VL3_Data.BBS");
        board.Remove("OPUS/VL3_USER.BBS");
      }
    };
    restore();
    const Outcome serial = Run(command, kSerial);
    for (const auto& mode : kParallel) {
      restore();
      ExpectSame(serial, Run(command, mode), command + " with " + Describe(mode));
    }
    return serial;
  }

  // Users with names in any case, equal first letters and a damaged last
  // record; areas with gaps, names in any case, numbers above 9,998,
  // duplicates, odd files, a missing, an unreadable, an empty, a relative
  // and a repeated directory, and enough messages for many batches.
  std::vector<std::string> MakeOddBoard() {
    std::vector<std::pair<std::string, uint8_t>> users;
    for (int u = 1; u <= 40; ++u)
      users.push_back({"User " + std::to_string(u), static_cast<uint8_t>(u % 3 == 0 ? 0xFE : 10)});
    users.push_back({"bob jones", 10});
    users.push_back({"Bob Jones", 10});
    users.push_back({"Christopher Lee", 10});
    users.push_back({"Christopher Robin", 10});
    board.SetUsers(users);
    std::string user_file = board.ReadFile("OPUS/USER.BBS");
    board.WriteFile("OPUS/USER.BBS",
                    user_file + testboard::NameField("Half Record", 36) + std::string(20, 'x'));

    board.AddArea(1, "MAIL");
    for (int n = 1; n <= 300; ++n) {
      if (n % 7 == 0) continue;  // gaps
      const char* ext = n % 5 == 0 ? ".MSG" : (n % 5 == 1 ? ".Msg" : ".msg");
      Message m = To("User " + std::to_string(n % 45), n % 11 == 0 ? 0x000C : 0x0008);
      if (n % 13 == 0) m = To("All-Users");
      if (n % 17 == 0) m = WithLeftovers("Bob Jones", "=\x08\xf3-\x9c\x7f");
      if (n % 19 == 0) m = To("bob jones");
      if (n % 23 == 0) m = To("Christopher Robin");
      board.WriteFile("OPUS/MAIL/" + std::to_string(n) + ext, testboard::MessageBytes(m));
    }
    board.WriteFile("OPUS/MAIL/15.MSG", testboard::MessageBytes(To("User 2")));
    board.WriteFile("OPUS/MAIL/15.msg", testboard::MessageBytes(To("User 3")));
    board.WriteFile("OPUS/MAIL/0021.MSG", testboard::MessageBytes(To("User 4")));
    board.WriteFile("OPUS/MAIL/abc.msg", testboard::MessageBytes(To("User 4")));
    board.WriteFile("OPUS/MAIL/40.msg", "");
    board.WriteFile("OPUS/MAIL/41.msg", testboard::MessageBytes(To("User 5")).substr(0, 50));
    board.WriteFile("OPUS/MAIL/43.msg", testboard::MessageBytes(To("User 6")).substr(0, 187));
    board.MakeDir("OPUS/MAIL/42.MSG");
    board.WriteFile("OPUS/MAIL/9999.msg", testboard::MessageBytes(To("User 7")));
    board.WriteFile("OPUS/MAIL/10005.msg", testboard::MessageBytes(To("User 7")));
    board.WriteFile("OPUS/MAIL/50.msg", testboard::MessageBytes(To("User 8")));
    board.WriteFile("OPUS/MAIL/51.msg", testboard::MessageBytes(To("All-Users")));

    board.AddArea(2, "ECHO");
    Message high = To("All", 0x0009);
    high.text = "";
    board.AddMessage("ECHO", 1, high);
    for (int n = 2; n <= 2000; ++n)
      board.AddMessage(
          "ECHO", n,
          To(n % 4 == 0 ? "All" : "User " + std::to_string(n % 41), n % 9 == 0 ? 0x0004 : 0));

    board.WriteFile("OPUS/SYSTEM3.BBS", testboard::AreaFileBytes(0xFE, "C:\\OPUS\\GONE\\"));
    board.AddArea(4, "LOCKED");
    board.AddMessage("LOCKED", 1, To("User 1"));
    board.AddArea(5, "EMPTY");
    // Relative to where the scan stands when it gets there: not where
    // the area files lie.
    board.WriteFile("OPUS/SYSTEM6.BBS", testboard::AreaFileBytes(0xFE, "MAIL\\"));
    board.AddMessage("EMPTY/MAIL", 2, To("User 9"));
    board.WriteFile("OPUS/SYSTEM9.BBS", testboard::AreaFileBytes(0xFE, "..\\ECHO\\"));
    board.AddArea(7, "MAIL");
    board.AddArea(8, "SYSOP", 0xFF);
    board.AddMessage("SYSOP", 3, To("User 1"));
    board.AddMessage("SYSOP", 4, To("All-Users"));
    for (int a = 40; a <= 48; ++a) {
      const std::string dir = "AREA" + std::to_string(a);
      board.AddArea(a, dir, a % 2 ? 0xFE : 20);
      for (int n = 1; n <= 150; ++n)
        if ((n + a) % 10 != 0) board.AddMessage(dir, n, To("User " + std::to_string((n * a) % 44)));
    }
    board.AddArea(99, "LAST");
    board.AddMessage("LAST", 12, To("Christopher Lee"));
    return {"OPUS/MAIL/50.msg", "OPUS/MAIL/51.msg", "OPUS/LOCKED"};
  }
};

TEST_F(ParallelScanE2E, CompileAndUpdateEndAsTheOneThreadScanOnAnOddBoard) {
  MakeUnreadable(MakeOddBoard());
  const Outcome compiled = CompareModes("COMPILE");
  ASSERT_EQ(compiled.exit_code, 0) << compiled.out << compiled.err;
  ASSERT_GT(compiled.data.size(), 154u * 20);
  EXPECT_NE(compiled.screen.find("is Missing"), std::string::npos);

  // New messages, the top message of one area gone, and a last caller
  // who has read one of them.
  board.WriteFile("OPUS/VL3_Data.BBS", compiled.data);
  board.WriteFile("OPUS/VL3_USER.BBS", compiled.users);
  for (int n = 301; n <= 420; ++n)
    board.AddMessage("MAIL", n, To("User " + std::to_string(n % 40)));
  board.AddMessage("MAIL", 421, To("All-Users"));
  board.Remove("OPUS/AREA44/150.MSG");
  board.Remove("OPUS/AREA44/149.MSG");
  board.AddMessage("LAST", 12, To("Christopher Lee", 0x0004));
  board.SetLastUser('R', "Christopher Lee");
  const Outcome updated = CompareModes("UPDATE");
  EXPECT_EQ(updated.exit_code, 0) << updated.out << updated.err;
  EXPECT_TRUE(updated.data != compiled.data);

  // The user file packed: the mail read back names other users now, and
  // the areas UPDATE began to read from the index are not those it scans.
  board.SetUsers({{"User 2", 10}, {"User 1", 10}, {"Christopher Lee", 10}});
  const Outcome rebuilt = CompareModes("UPDATE");
  EXPECT_EQ(rebuilt.exit_code, 0) << rebuilt.out << rebuilt.err;
  EXPECT_NE(rebuilt.screen.find("User-File has changed"), std::string::npos);

  // A data index cut short ends the run before any area is scanned.
  board.WriteFile("OPUS/VL3_Data.BBS", rebuilt.data.substr(0, 154 * 3));
  const Outcome damaged = CompareModes("UPDATE");
  EXPECT_NE(damaged.screen.find("Damaged"), std::string::npos) << damaged.screen;
}

// A directory that can be entered but not listed, and a message that
// opens but cannot be read, end the run through the run-time error path
// at the point the one-thread scan meets them.
TEST_F(ParallelScanE2E, RunTimeErrorsComeWhereTheOneThreadScanMeetsThem) {
  struct Case {
    const char* what;
    bool unlistable_area;
  };
  for (const Case& c : {Case{"a message that cannot be read", false},
                        Case{"an area that cannot be listed", true}}) {
    SCOPED_TRACE(c.what);
    board.Remove("OPUS");
    board.MakeDir("OPUS");
    board.SetUsers({{"User 1", 10}, {"User 2", 10}});
    for (int a = 1; a <= 6; ++a) {
      const std::string dir = "AREA" + std::to_string(a);
      board.AddArea(a, dir);
      for (int n = 1; n <= 400; ++n) board.AddMessage(dir, n, To(n % 2 ? "User 1" : "User 2"));
    }
    if (!c.unlistable_area) {
      // Reading the process's own memory at address 0 fails with EIO.
      board.Remove("OPUS/AREA4/333.MSG");
      fs::create_symlink("/proc/self/mem", board.Host("OPUS/AREA4/333.MSG"));
    }
    if (c.unlistable_area) chmod(board.Host("OPUS/AREA3").c_str(), 0111);
    const Outcome compiled = CompareModes("COMPILE");
    EXPECT_NE(compiled.exit_code, 0) << compiled.out;
    EXPECT_NE(compiled.out.find("Runtime error"), std::string::npos) << compiled.out;
    EXPECT_EQ(compiled.data, "");
    chmod(board.Host("OPUS/AREA3").c_str(), 0755);
  }
}

}  // namespace
