// SPDX-License-Identifier: MIT
#include "getmail/get_mail.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "log/exit_logging.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/runtime.h"
#include "platform/dos/system.h"
#include "platform/terminal/console.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"
#include "tests/testlib/index_pair.h"

namespace getmail {
namespace {

Settings settings;
int hand_offs = 0;
void CountHandOff() { ++hand_offs; }
void (*hand_off)() = CountHandOff;
Settings Current() { return settings; }
void Body() { GetMailEntry(Current, hand_off); }

class GetMailTest : public ::testing::Test {
 protected:
  testboard::Board board;
  std::filesystem::path start_dir = std::filesystem::current_path();

  void SetUp() override {
    rt::ResetForTest();
    con::StartCaptureForTest(con::Mode::kStream);
    settings = Settings{};
    settings.OutputPath = "C:\\OPUS";
    settings.MailFile = "C:\\OPUS\\MISC\\Ismail";
    settings.NoMailFile = "C:\\OPUS\\MISC\\Nomail";
    settings.LinkFile = "C:\\Opus\\Misc\\ShowFile";
    settings.ShowMsgText = 1;
    settings.ActivateLog = 1;
    hand_offs = 0;
    hand_off = CountHandOff;
    board.WriteFile("OPUS/MISC/Ismail.BBS", "Mail!\r\n");
    board.WriteFile("OPUS/MISC/Nomail.BBS", "None.\r\n");
    board.SetDirBbs("AREA5", "General chat\r\n");
    testboard::Message m;
    m.to = "Joseph Smith";
    board.AddMessage("AREA5", 12, m);
    board.SetLastUser('R', "Joseph Smith");
    // The index files as COMPILE leaves them for one area and one caller.
    board.WriteFile("OPUS/VL3_Data.BBS",
                    testboard::AreaRecordBytes(0, "C:\\OPUS\\AREA5", 5) +
                        testboard::AreaRecordBytes(9999, "C:\\OPUS\\AREA5", 5) +
                        testboard::MailRecordBytes(1, {{5, 12}}));
    board.WriteFile("OPUS/VL3_USER.BBS", testboard::UserIndexBytes(1, 2, "Joseph Smith"));
    std::filesystem::current_path(board.Host("OPUS"));
    dos::ClearPathCache();
  }
  void TearDown() override {
    std::filesystem::current_path(start_dir);
    testboard::ResetProcessState();
  }

  int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    static std::string self = "getvl3";
    argv.push_back(self.data());
    for (auto& a : args) argv.push_back(a.data());
    dos::SetCommandLine(static_cast<int>(argv.size()), argv.data());
    const int code = rt::RunProgram(Body);
    dos::ClearPathCache();
    return code;
  }
  std::string Read(const std::string& dos_path) {
    dos::ClearPathCache();
    std::string host;
    if (dos::ResolvePath(dos_path, &host) != 0) return "(missing)";
    return board.ReadFile(host.substr(board.root().size() + 1));
  }
  std::string LastLogLine() {
    std::string log = board.ReadFile("OPUS/VL3.LOG");
    if (log.size() < 2) return "(no log)";
    size_t start = log.rfind("\r\n", log.size() - 3);
    start = start == std::string::npos ? 0 : start + 2;
    // Skip the stamp "& DD Mon HH:MM:SS ".
    return log.substr(start + 18, log.size() - start - 20);
  }
  void EarlierCallersFiles(const std::string& suffix) {
    board.WriteFile("OPUS/vlist" + suffix + ".bbs", "earlier caller's list");
    board.WriteFile("OPUS/msgbase" + suffix + ".bbs", "earlier caller's texts");
    dos::ClearPathCache();
  }
};

TEST_F(GetMailTest, ReportRunInStreamMode) {
  EarlierCallersFiles("");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(con::CapturedForTest(),
            "Joseph Smith  Found\r\n1 Messages Waiting \r\n"
            "\r\x1B[KReading C:\\OPUS\\AREA5\\12.MSG\r\n");
  const std::string list = Read("C:\\OPUS\\VLIST.BBS");
  EXPECT_EQ(list.substr(0, 9), "Mail!\r\n\r\n");
  EXPECT_NE(list.find("General chat"), std::string::npos);
  EXPECT_NE(Read("C:\\OPUS\\MSGBASE.BBS").find("012/001"), std::string::npos);
  EXPECT_EQ(LastLogLine(), "VL_3 GetMail Normal Termination");
  // Back where it started, although area 5's directory was entered.
  EXPECT_EQ(std::filesystem::current_path(), board.Host("OPUS"));
  EXPECT_EQ(SavedDirectory(), "C:\\OPUS");
}

TEST_F(GetMailTest, TaskWordsSelectTheFiles) {
  board.SetLastUser('2', "Joseph Smith");
  EXPECT_EQ(Run({"GETMAIL", "2"}), 0);
  EXPECT_NE(Read("C:\\OPUS\\VLIST2.BBS"), "(missing)");
  EXPECT_NE(Read("C:\\OPUS\\MSGBASE2.BBS"), "(missing)");
  EXPECT_EQ(Read("C:\\OPUS\\VLIST.BBS"), "(missing)");
  EXPECT_EQ(Run({"g"}), 0);
  EXPECT_NE(Read("C:\\OPUS\\VLIST.BBS"), "(missing)");
  // INSTALLB is a task word like any other: task I.
  EXPECT_EQ(Run({"installb"}), 0);
  EXPECT_EQ(actlog::ExitMessage, "LASTUSEI.BBS  -  File Not Found");
  EXPECT_EQ(hand_offs, 0);
}

TEST_F(GetMailTest, InstallHandsOffAndStillRunsTheHandler) {
  EarlierCallersFiles("");
  EXPECT_EQ(Run({"install"}), 0);
  EXPECT_EQ(hand_offs, 1);
  EXPECT_EQ(con::CapturedForTest(), "\r\n");
  EXPECT_EQ(LastLogLine(), "VL_3 GetMail Normal Termination");
  // Not a report run: the display files stay as they are.
  EXPECT_EQ(Read("C:\\OPUS\\VLIST.BBS"), "earlier caller's list");
  EXPECT_EQ(Run({"GETMAIL", "INSTALL"}), 0);
  EXPECT_EQ(hand_offs, 2);
}

// The hand-off may turn logging on or off in the block: the run's own
// entry follows the flag as the hand-off left it.
void LoggingOnHandOff() { settings.ActivateLog = 1; }
void LoggingOffHandOff() { settings.ActivateLog = 0; }

TEST_F(GetMailTest, InstallHandOffLogsByTheFlagItLeaves) {
  struct Case {
    uint8_t before;
    void (*hand_off)();
    bool logged;
  } cases[] = {{0, LoggingOnHandOff, true}, {1, LoggingOffHandOff, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.before});
    board.Remove("OPUS/VL3.LOG");
    settings.ActivateLog = c.before;
    hand_off = c.hand_off;
    EXPECT_EQ(Run({"install"}), 0);
    EXPECT_EQ(board.Exists("OPUS/VL3.LOG"), c.logged);
  }
}

TEST_F(GetMailTest, NoMailReportEmptiesTheEarlierTexts) {
  EarlierCallersFiles("");
  board.SetLastUser('R', "Somebody Else");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(con::CapturedForTest(), std::string("Somebody Els  NOT Found\r\n\r\n"));
  EXPECT_EQ(Read("C:\\OPUS\\VLIST.BBS"),
            "None.\r\n\x16\x01\x8BPress \x16\x01\x8F"
            "ENTER\x16\x01\x8B to continue \x0FR|");
  EXPECT_EQ(Read("C:\\OPUS\\MSGBASE.BBS"), "");
}

// Every ending without a fresh report leaves this task's display files
// empty, so the board cannot show the earlier caller's list and texts.
TEST_F(GetMailTest, FailureEndingsEmptyTheEarlierCallersFiles) {
  struct Case {
    const char* what;
    void (*damage)(const testboard::Board&);
    int code;
    std::string out;
    std::string log;
  };
  const Case cases[] = {
      {"last-caller file missing", [](const testboard::Board& b) { b.Remove("OPUS/LASTUSE2.BBS"); },
       0, "LASTUSE2.BBS  -  File Not Found\r\n", "VL_3 GetMail LASTUSE2.BBS  -  File Not Found"},
      {"user index missing", [](const testboard::Board& b) { b.Remove("OPUS/VL3_USER.BBS"); }, 0,
       "Joseph Smith  Data Files Missing\r\n", "VL_3 GetMail Data Files Missing"},
      {"data index missing", [](const testboard::Board& b) { b.Remove("OPUS/VL3_Data.BBS"); }, 99,
       "Joseph Smith  Found\r\nData File Missing\r\n\r\n",
       "VL_3 Error GetMail  99 has Occurred at 0:0"},
      {"damaged index",
       [](const testboard::Board& b) {
         b.WriteFile("OPUS/VL3_USER.BBS", testboard::UserIndexBytes(1, 7, "Joseph Smith"));
       },
       0, "Joseph Smith  Found\r\nData Files Damaged - Compile again\r\n",
       "VL_3 GetMail Data Files Damaged - Compile again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    board.SetLastUser('2', "Joseph Smith");
    c.damage(board);
    EarlierCallersFiles("2");
    EarlierCallersFiles("");
    EXPECT_EQ(Run({"2"}), c.code);
    EXPECT_EQ(con::CapturedForTest(), c.out);
    EXPECT_EQ(LastLogLine(), c.log);
    EXPECT_EQ(Read("C:\\OPUS\\VLIST2.BBS"), "");
    EXPECT_EQ(Read("C:\\OPUS\\MSGBASE2.BBS"), "");
    // Other tasks' files are theirs.
    EXPECT_EQ(Read("C:\\OPUS\\VLIST.BBS"), "earlier caller's list");
    // Files that were not there are not made.
    board.Remove("OPUS/vlist2.bbs");
    board.Remove("OPUS/msgbase2.bbs");
    EXPECT_EQ(Run({"2"}), c.code);
    EXPECT_EQ(Read("C:\\OPUS\\VLIST2.BBS"), "(missing)");
    EXPECT_EQ(Read("C:\\OPUS\\MSGBASE2.BBS"), "(missing)");
    TearDown();
  }
}

TEST_F(GetMailTest, RunTimeErrorDuringTheReportEmptiesTheFiles) {
  // Format 1 enters no area directory, so the log is written where the
  // run began.
  settings.OutputFormat = 1;
  EarlierCallersFiles("");
  board.Remove("OPUS/vlist.bbs");
  board.MakeDir("OPUS/Vlist.bbs");  // the list cannot be created
  dos::ClearPathCache();
  const int code = Run({});
  EXPECT_NE(code, 0);
  EXPECT_EQ(Read("C:\\OPUS\\MSGBASE.BBS"), "");
  EXPECT_EQ(LastLogLine().substr(0, 19), "VL_3 Error GetMail ");
  EXPECT_FALSE(ReportPending());
}

}  // namespace
}  // namespace getmail
