// SPDX-License-Identifier: MIT
#include "log/exit_logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "log/activity_log.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"

namespace {

std::string trail;
void Earlier() { trail += "earlier;"; }

void EndWithMessage() {
  rt::SetExitHandler(Earlier);
  rt::SetExitHandler(actlog::GetMailExitHandler);
  actlog::ExitMessage = "LASTUSER.BBS  -  File Not Found";
  rt::EndProgram(0);
}

class GetMailExitHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_dir_, sizeof old_dir_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    rt::ResetForTest();
    trail.clear();
  }
  void TearDown() override {
    actlog::ExitMessage.clear();
    actlog::GetMailLogActive = false;
    testboard::ResetProcessState();
    EXPECT_EQ(chdir(old_dir_), 0);
  }
  bool LogExists() const { return access((dir_.path() + "/VL3.LOG").c_str(), F_OK) == 0; }

  testboard::TempDir dir_;
  char old_dir_[4096];
};

TEST_F(GetMailExitHandlerTest, PrintsItsLineWithLoggingOffAndDoesNotHandOn) {
  con::StartCaptureForTest(con::Mode::kStream);
  actlog::GetMailLogActive = false;
  EXPECT_EQ(rt::RunProgram(EndWithMessage), 0);
  EXPECT_EQ(con::CapturedForTest(), "LASTUSER.BBS  -  File Not Found\r\n");
  EXPECT_EQ(trail, "");
  EXPECT_FALSE(LogExists());
}

TEST_F(GetMailExitHandlerTest, LogsTheMessageAsGetMailThenPrintsIt) {
  con::StartCaptureForTest(con::Mode::kStream);
  actlog::GetMailLogActive = true;
  EXPECT_EQ(rt::RunProgram(EndWithMessage), 0);
  EXPECT_EQ(con::CapturedForTest(), "LASTUSER.BBS  -  File Not Found\r\n");
  ASSERT_TRUE(LogExists());
  dos::File log;
  ASSERT_EQ(log.OpenRead("VL3.LOG"), 0);
  std::string line;
  ASSERT_EQ(log.ReadLine(&line, 255), 0);
  EXPECT_EQ(line.substr(18), "VL_3 GetMail LASTUSER.BBS  -  File Not Found");
  EXPECT_EQ(trail, "");
}

// Standard output that takes nothing (a full disk): the handler's line
// cannot be written, which ends the run with a run-time error.
TEST_F(GetMailExitHandlerTest, AnUnwritableLineIsARunTimeError) {
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  int saved_out = dup(STDOUT_FILENO);
  int saved_err = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(saved_out, 0);
  ASSERT_GE(null, 0);
  dup2(full, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  con::Init(con::Mode::kStream);
  actlog::GetMailLogActive = false;
  int code = rt::RunProgram(EndWithMessage);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  close(full);
  close(null);
  EXPECT_EQ(code, 101);
  EXPECT_TRUE(rt::ErrorAddress.set);
  EXPECT_EQ(trail, "");
}

}  // namespace
