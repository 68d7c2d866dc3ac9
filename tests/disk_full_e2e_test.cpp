// SPDX-License-Identifier: MIT
// A full disk under OutputPath: COMPILE and UPDATE end through the
// run-time error path, logged, with the previous index files whole and no
// temporary file left behind; GETVL3 ends with its error code and leaves
// no report behind that the board would show as complete (this line's
// display files are emptied, the earlier caller's list included).
//
// The full disk is a small tmpfs mounted on C:\OUT.  That needs root or
// CAP_SYS_ADMIN, or else unprivileged user namespaces (the test then runs
// itself again under `unshare -rm`); a machine with neither skips it.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/hardening_support.h"
#include "tests/testlib/board.h"

namespace {

using testboard::Board;

constexpr const char* kInNamespace = "VL3_TEST_IN_NAMESPACE";

// Fills the file system of dir up to the last byte.
void FillUp(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'F');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

class DiskFullE2E : public ::testing::Test {
 protected:
  std::unique_ptr<Board> board;
  std::string out, vl3, getvl3;
  bool mounted = false;
  std::string mount_error;

  void SetUp() override {
    board = std::make_unique<Board>();
    board->MakeDir("OUT");
    out = board->Host("OUT");
    if (mount("tmpfs", out.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0) {
      mounted = true;
    } else {
      mount_error = strerror(errno);
      return;
    }
    vl3 = testboard::CopyProgram("vl3", board->root());
    getvl3 = testboard::CopyProgram("getvl3", board->root());
    std::vector<std::pair<std::string, uint8_t>> users;
    for (int u = 1; u <= 50; ++u) users.push_back({"User " + std::to_string(u), 0xFE});
    users.push_back({"Big Reader", 0xFE});
    board->SetUsers(users);
    board->AddArea(1, "MAIL");
    board->AddArea(2, "ECHO");
    for (int n = 1; n <= 200; ++n) {
      testboard::Message m;
      m.to = n % 4 == 0 ? "Big Reader" : "User " + std::to_string(n % 50 + 1);
      m.text = std::string(1500, 'x') + "\r";
      board->AddMessage(n % 2 ? "MAIL" : "ECHO", n, m);
    }
    board->WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board->WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail today\r\n");
    board->SetLastUser('R', "User 2");
    board->SetLastUser('1', "User 3");
    testboard::PatchBlock(vl3, ".vl3cfg", 0x100, testboard::BlockText("C:\\OUT"));
    testboard::PatchBlock(vl3, ".vl3cfg", 0x709, "\x01");  // ActivateLog
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0x00, testboard::BlockText("C:\\OUT"));
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA5, "\x01\x01");  // ShowMsgText, ActivateLog
  }
  void TearDown() override {
    if (mounted) umount2(out.c_str(), MNT_DETACH);
  }

  testboard::RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    return testboard::RunProgram(program, args, board->Host("OPUS"));
  }
  std::string LastLogLine() const {
    std::string log = board->ReadFile("OPUS/VL3.LOG");
    if (log.size() >= 2) log.resize(log.size() - 2);
    return log.substr(log.rfind('\n') + 1);
  }
  std::string Size(const std::string& rel) const {
    return board->Exists(rel) ? std::to_string(board->ReadFile(rel).size()) : "none";
  }

  void RunTheCase();
};

void DiskFullE2E::RunTheCase() {
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const std::string data = board->ReadFile("OUT/VL3_Data.BBS");
  const std::string users = board->ReadFile("OUT/VL3_USER.BBS");
  ASSERT_TRUE(hardening::CheckIndexPair(data, users).ok);
  // The caller before on line 1 has a report in place.
  ASSERT_EQ(Run(getvl3, {"1"}).exit_code, 0);
  ASSERT_GT(board->ReadFile("OUT/Vlist1.bbs").size(), 0u);
  ASSERT_GT(board->ReadFile("OUT/msgbase1.bbs").size(), 0u);

  FillUp(out + "/filler");
  for (int n = 201; n <= 220; ++n) {
    testboard::Message m;
    m.to = "User 7";
    board->AddMessage("MAIL", n, m);
  }
  for (const char* command : {"COMPILE", "UPDATE"}) {
    testboard::RunResult r = Run(vl3, {command});
    EXPECT_EQ(r.exit_code, 101) << command << "\n" << r.out;
    EXPECT_NE(r.out.find("Runtime error 101"), std::string::npos) << command << "\n" << r.out;
    EXPECT_NE(
        LastLogLine().find(std::string("VL_3 Error ") + (command[0] == 'C' ? "Compile" : "Update") +
                           " 101 has Occurred at"),
        std::string::npos)
        << LastLogLine();
    EXPECT_EQ(board->ReadFile("OUT/VL3_Data.BBS"), data) << command;
    EXPECT_EQ(board->ReadFile("OUT/VL3_USER.BBS"), users) << command;
    EXPECT_FALSE(board->Exists("OUT/VL3_Data.$$$")) << command;
    EXPECT_FALSE(board->Exists("OUT/VL3_USER.$$$")) << command;
  }

  // The next caller on line 1 has more mail than the disk can take.
  board->SetLastUser('1', "Big Reader");
  testboard::RunResult r = Run(getvl3, {"1"});
  EXPECT_EQ(r.exit_code, 101) << r.out;
  // The run ended inside an area's directory, where its log line goes.
  std::string logs;
  for (const char* dir : {"OPUS", "OPUS/MAIL", "OPUS/ECHO"})
    if (board->Exists(std::string(dir) + "/VL3.LOG"))
      logs += board->ReadFile(std::string(dir) + "/VL3.LOG");
  EXPECT_NE(logs.find("VL_3 Error GetMail 101 has Occurred at"), std::string::npos) << logs;
  EXPECT_EQ(Size("OUT/Vlist1.bbs"), "0") << "a mail list cut short stays behind";
  EXPECT_EQ(Size("OUT/msgbase1.bbs"), "0") << "message texts cut short stay behind";

  // Room again: the same runs go through.
  unlink((out + "/filler").c_str());
  EXPECT_EQ(Run(vl3, {"UPDATE"}).exit_code, 0);
  EXPECT_EQ(Run(getvl3, {"1"}).exit_code, 0);
  EXPECT_NE(board->ReadFile("OUT/Vlist1.bbs").find("You have mail"), std::string::npos);
}

TEST_F(DiskFullE2E, RunsEndThroughTheErrorPathAndLeaveNothingHalfWritten) {
  if (mounted) {
    RunTheCase();
    return;
  }
  if (getenv(kInNamespace) != nullptr)
    GTEST_SKIP() << "no tmpfs mount even in a namespace of its own: " << mount_error;
  // No right to mount here: the same test in a user and mount namespace
  // of its own, where this process counts as root.
  if (testboard::RunShell("unshare -rm true").exit_code != 0)
    GTEST_SKIP() << "mounting a tmpfs needs root, CAP_SYS_ADMIN or unprivileged user namespaces "
                    "(unshare -rm); machines with any of them run this test";
  const std::string self = "/proc/self/exe";
  char exe[4096];
  const ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  testboard::RunResult inner =
      testboard::RunProgram("/usr/bin/unshare", {"-rm", exe, "--gtest_filter=DiskFullE2E." + name},
                            "/", "", {{kInNamespace, "1"}});
  EXPECT_EQ(inner.exit_code, 0) << inner.out << inner.err;
  if (inner.out.find("[  SKIPPED ]") != std::string::npos)
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << mount_error
                 << "), not even in a user namespace; root or CAP_SYS_ADMIN machines run this test";
}

}  // namespace
