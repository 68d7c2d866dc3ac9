// SPDX-License-Identifier: MIT
// The board's own batch lines inside DOSBox, through the DOS stand-ins
// that vl3conf --setup puts beside the programs: GETVL3 n at logon and
// VL3 UPDATE n at logoff, for three lines, with vl3watch answering and
// with no watcher at all; the board opens what Linux made while DOSBox
// ran (a line's first display files, mail tossed after DOSBox listed the
// area), and a stand-in waits its whole wait across midnight.  Skipped
// where dosbox or nasm is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>

#include "tests/testlib/background.h"
#include "tests/testlib/board.h"

namespace {

using testboard::BackgroundProgram;
using testboard::Board;
using testboard::Visible;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Dosbox() {
  auto r = testboard::RunProgram("/bin/sh", {"-c", "command -v dosbox"}, "");
  return r.exit_code == 0 && !r.out.empty() ? r.out.substr(0, r.out.find('\n')) : std::string();
}

// DOS text: CR LF line ends.
std::string Dos(const std::string& lines) {
  std::string out;
  for (char c : lines) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

constexpr int kRecd = 0x0004;
const char* const kCallers[] = {"Jane Doe", "Fred Bloggs", "Sysop"};

class StandinE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dosbox_ = Dosbox();
    if (dosbox_.empty())
      GTEST_SKIP() << "dosbox is not installed (apt-get install dosbox; .ci/run does)";
    if (!std::filesystem::exists(testboard::BuiltProgram("GETVL3.COM")))
      GTEST_SKIP() << "built without nasm: no DOS stand-ins (apt-get install nasm; .ci/run does)";
    board_.SetUsers({{"Sysop", 0x0A}, {"Jane Doe", 0x04}, {"Fred Bloggs", 0x04}});
    board_.AddArea(1, "MSG/GENERAL");
    board_.AddArea(2, "MSG/ECHO");
    board_.WriteFile("OPUS/MISC/Ismail.BBS", "MAIL\r\n");
    board_.WriteFile("OPUS/MISC/Nomail.BBS", "NOMAIL\r\n");
    board_.AddMessage("MSG/GENERAL", 1, testboard::MessageTo("Jane Doe"));
    board_.AddMessage("MSG/GENERAL", 2, testboard::MessageTo("Fred Bloggs"));
    board_.AddMessage("MSG/ECHO", 1, testboard::MessageTo("Jane Doe"));
    // What the board writes when Jane has read her mail in area 1.
    board_.AddMessage("READ", 1, testboard::MessageTo("Jane Doe", kRecd));

    auto setup = testboard::RunProgram(testboard::BuiltProgram("vl3conf"),
                                       {"--setup", board_.Host("OPUS")}, "");
    ASSERT_EQ(setup.exit_code, 0) << setup.err;
    ASSERT_TRUE(Has(setup.out, "GETVL3.COM: the DOS stand-in")) << setup.out;
    auto conf = testboard::RunProgram(
        testboard::BuiltProgram("vl3conf"),
        {board_.Host("OPUS/getvl3"), "PauseAfterDisplay=no", "OutputFormat=1"}, "");
    ASSERT_EQ(conf.exit_code, 0) << conf.err;
    conf = testboard::RunProgram(testboard::BuiltProgram("vl3conf"),
                                 {board_.Host("OPUS/vl3"), "RescanOnUpdate=yes"}, "");
    ASSERT_EQ(conf.exit_code, 0) << conf.err;
    ASSERT_EQ(testboard::RunProgram(board_.Host("OPUS/vl3"), {"COMPILE"}, board_.Host("OPUS"), {},
                                    {{"VL3_DRIVE_C", board_.root()}})
                  .exit_code,
              0);

    // Each line had an earlier caller, whose list is still there (and is
    // known to DOSBox from its start).
    for (char line : {'1', '2', '3'}) board_.SetLastUser(line, "Sysop");
    std::string drive = "@echo off\n";
    for (int n = 1; n <= 3; ++n) {
      const std::string l = std::to_string(n);
      board_.WriteFile("OPUS/CALLER" + l + ".DAT", testboard::UserRecord(kCallers[n - 1], 0x04));
      board_.WriteFile("OPUS/Vlist" + l + ".bbs", "an earlier caller's list");
      // The board's logon and logoff lines as they were on DOS; the
      // errorlevel is noted for the test.
      board_.WriteFile("OPUS/LOGON" + l + ".BAT",
                       Dos("@echo off\nGETVL3 " + l + "\n" + Noted("EL" + l) + "copy VLIST" + l +
                           ".BBS LIST" + l + ".TXT > NUL\n"));
      board_.WriteFile("OPUS/LOGOFF" + l + ".BAT",
                       Dos("@echo off\nVL3 UPDATE " + l + "\n" + Noted("OFF" + l)));
      drive += "copy CALLER" + l + ".DAT LASTUSE" + l + ".BBS > NUL\ncall LOGON" + l + ".BAT\n";
    }
    // Jane reads her mail in area 1, and every caller logs off.
    drive += "copy READ\\1.MSG MSG\\GENERAL\\1.MSG > NUL\n";
    for (int n = 1; n <= 3; ++n) drive += "call LOGOFF" + std::to_string(n) + ".BAT\n";
    board_.WriteFile("OPUS/CALLS.BAT", Dos(drive));
    drive_ = drive;
  }

  // The errorlevel of the stand-in just run, into <name>.TXT.
  static std::string Noted(const std::string& name) {
    return "if errorlevel 99 goto " + name + "x\nif errorlevel 98 goto " + name + "n\necho ran>" +
           name + ".TXT\ngoto " + name + "e\n:" + name + "n\necho not running>" + name +
           ".TXT\ngoto " + name + "e\n:" + name + "x\necho other>" + name + ".TXT\n:" + name +
           "e\n";
  }

  // DOSBox runs the commands in the board's start directory, then ends;
  // meanwhile the test's own part runs, if it has one.
  void RunDosbox(const std::vector<std::string>& commands,
                 const std::function<void()>& meanwhile = nullptr) {
    testboard::TempDir home;  // DOSBox writes its own settings under $HOME
    std::vector<std::string> args = {"-c",       "mount c " + board_.root(), "-c", "c:", "-c",
                                     "cd \\OPUS"};
    for (const std::string& c : commands) args.insert(args.end(), {"-c", c});
    args.insert(args.end(), {"-c", "exit"});
    BackgroundProgram box(
        dosbox_, args, board_.root(),
        {{"HOME", home.path()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    if (meanwhile) meanwhile();
    ASSERT_EQ(box.WaitForExit(), 0) << box.Err();
  }

  std::unique_ptr<BackgroundProgram> Watch() {
    return std::make_unique<BackgroundProgram>(
        testboard::BuiltProgram("vl3watch"),
        std::vector<std::string>{"--lines", "1,2,3", "--settle", "0.2"}, board_.Host("OPUS"),
        std::map<std::string, std::string>{{"VL3_DRIVE_C", board_.root()}});
  }

  // The index as a report of a line of its own (T), outside the start
  // directory, sees a caller.
  std::string Probe(const char* caller) {
    board_.WriteFile("PROBE/LASTUSET.BBS", testboard::UserRecord(caller, 0x0A));
    testboard::RunProgram(board_.Host("OPUS/getvl3"), {"T"}, board_.Host("PROBE"), {},
                          {{"VL3_DRIVE_C", board_.root()}});
    return Visible(board_.ReadFile("OPUS/VlistT.bbs"));
  }

  Board board_;
  std::string dosbox_;
  std::string drive_;  // CALLS.BAT, LF line ends
};

TEST_F(StandinE2E, TheBoardsBatchLinesRunThroughTheWatcher) {
  board_.MakeDir("PROBE");
  // Line 3 has had no caller yet, so its display files are first made
  // while DOSBox runs.
  std::filesystem::remove(board_.Host("OPUS/LASTUSE3.BBS"));
  std::filesystem::remove(board_.Host("OPUS/Vlist3.bbs"));
  auto w = Watch();
  for (const char* start :
       {"line 1: getvl3 1: exit 0", "line 2: getvl3 2: exit 0", "line 3: getvl3 3: exit 0"})
    ASSERT_TRUE(w->WaitForLines(start)) << w->Err();
  ASSERT_FALSE(std::filesystem::exists(board_.Host("OPUS/Vlist3.bbs"))) << w->Err();
  ASSERT_FALSE(std::filesystem::exists(board_.Host("OPUS/msgbase3.bbs"))) << w->Err();

  // DOSBox lists area 1 before mail to Fred is tossed there (a name in
  // lower case, as a tosser on Linux gives it); his logon lists it, and
  // the board then reads it.
  std::filesystem::copy_file(testboard::BuiltProgram("testdos/HOLD.COM"),
                             board_.Host("OPUS/HOLD.COM"));
  std::string drive = drive_;
  const std::string fred = "call LOGON2.BAT\n";
  drive.insert(drive.find(fred) + fred.size(), "type MSG\\GENERAL\\3.msg > TOSSED.TXT\n");
  board_.WriteFile("OPUS/FIRST.BAT", Dos("@echo off\ndir MSG\\GENERAL > NUL\nHOLD\n" + drive));
  const std::string tossed = testboard::MessageBytes(testboard::MessageTo("Fred Bloggs"));
  RunDosbox({"call FIRST.BAT"}, [&] {
    ASSERT_TRUE(testboard::WaitUntil(
        [&] { return std::filesystem::exists(board_.Host("OPUS/HOLD.TXT")); }));
    board_.WriteFile("OPUS/MSG/GENERAL/3.msg", tossed);
    ASSERT_TRUE(testboard::WaitUntil([&] { return Has(Probe("Fred Bloggs"), "Area #1 - 2,3"); }))
        << w->Err();
    board_.WriteFile("OPUS/HOLD.TXT", "!");
  });
  EXPECT_EQ(board_.ReadFile("OPUS/TOSSED.TXT"), tossed);

  // When GETVL3 returned, the list was the caller's own and complete.
  const char* const lists[] = {"MAIL\r\n\r\n\r\n   Area #1 - 1\r\n   Area #2 - 1",
                               "MAIL\r\n\r\n\r\n   Area #1 - 2,3", "NOMAIL"};
  for (int n = 1; n <= 3; ++n) {
    const std::string l = std::to_string(n);
    const std::string list = board_.ReadFile("OPUS/LIST" + l + ".TXT");
    EXPECT_TRUE(Has(Visible(list), lists[n - 1])) << l << ": " << Visible(list) << w->Err();
    EXPECT_FALSE(Has(list, "earlier caller")) << l;
    EXPECT_EQ(board_.ReadFile("OPUS/EL" + l + ".TXT"), "ran\r\n") << l;
    EXPECT_EQ(board_.ReadFile("OPUS/OFF" + l + ".TXT"), "ran\r\n") << l << w->Err();
    // The answer: the exit code and getvl3's screen output.
    const std::string answer = board_.ReadFile("OPUS/GETVL3_" + l + ".REQ");
    EXPECT_EQ(answer.substr(0, 4), "!000") << answer;
    EXPECT_TRUE(Has(answer, kCallers[n - 1])) << answer;
    // vl3's screen as the DOS screen shows it.
    const std::string update = board_.ReadFile("OPUS/VL3U_" + l + ".REQ");
    EXPECT_EQ(update.substr(0, 5), "!000 ") << update;
    EXPECT_TRUE(Has(update, "UPDATING") && Has(update, "\xB3")) << update;
    EXPECT_TRUE(Has(w->Err(), "line " + l + ": vl3 UPDATE " + l + " (VL3U_" + l + ".REQ): exit 0"))
        << w->Err();
  }
  // UPDATE 1 dropped what Jane read.
  const std::string jane = Probe("Jane Doe");
  EXPECT_FALSE(Has(jane, "Area #1")) << jane;
  EXPECT_TRUE(Has(jane, "Area #2 - 1")) << jane;
  w->Signal(SIGTERM);
  EXPECT_EQ(w->WaitForExit(), 0) << w->Err();
}

TEST_F(StandinE2E, WithNoWatcherTheListIsEmptyAndTheIndexAlone) {
  const std::string index = board_.ReadFile("OPUS/VL3_USER.BBS");
  const std::string data = board_.ReadFile("OPUS/VL3_Data.BBS");
  // MIDNIGHT.COM runs GETVL3 9 just before the timer count starts again
  // at midnight, as a BIOS has it do.
  std::filesystem::copy_file(testboard::BuiltProgram("testdos/MIDNIGHT.COM"),
                             board_.Host("OPUS/MIDNIGHT.COM"));
  RunDosbox({"set GETVL3WAIT=1", "set VL3WAIT=1", "call CALLS.BAT", "GETVL3 2 > SCREEN.TXT",
             "MIDNIGHT > MIDNIGHT.TXT"});

  for (int n = 1; n <= 3; ++n) {
    const std::string l = std::to_string(n);
    EXPECT_EQ(board_.ReadFile("OPUS/LIST" + l + ".TXT"), "") << l;
    EXPECT_EQ(board_.ReadFile("OPUS/Vlist" + l + ".bbs"), "") << l;
    EXPECT_EQ(board_.ReadFile("OPUS/EL" + l + ".TXT"), "not running\r\n") << l;
    EXPECT_EQ(board_.ReadFile("OPUS/OFF" + l + ".TXT"), "not running\r\n") << l;
    EXPECT_EQ(board_.ReadFile("OPUS/VL3U_" + l + ".REQ"), "X 1 VL3 UPDATE " + l + "\r\n");
  }
  EXPECT_EQ(board_.ReadFile("OPUS/SCREEN.TXT"),
            "\r\nGETVL3: vl3watch is not running (no answer to GETVL3_2.REQ within 1 s)\r\n");
  EXPECT_EQ(board_.ReadFile("OPUS/VL3_USER.BBS"), index);
  EXPECT_EQ(board_.ReadFile("OPUS/VL3_Data.BBS"), data);
  // Its whole wait, across midnight.
  EXPECT_EQ(board_.ReadFile("OPUS/MIDNIGHT.TXT"),
            "\r\nGETVL3: vl3watch is not running (no answer to GETVL3_9.REQ within 1 s)\r\n"
            "waited\r\n");

  // The watcher started later runs none of the requests given up.
  auto w = Watch();
  for (const char* start :
       {"line 1: getvl3 1: exit 0", "line 2: getvl3 2: exit 0", "line 3: getvl3 3: exit 0"})
    ASSERT_TRUE(w->WaitForLines(start)) << w->Err();
  w->Signal(SIGTERM);
  EXPECT_EQ(w->WaitForExit(), 0) << w->Err();
  // No stand-in's run is made; the logoff UPDATEs that found no watcher
  // are its own start-up UPDATEs, one for each line.
  EXPECT_FALSE(Has(w->Err(), ".REQ")) << w->Err();
  EXPECT_TRUE(Has(w->Err(), "had a logon since the index was written")) << w->Err();
  EXPECT_EQ(w->CountLines("vl3 UPDATE"), 3) << w->Err();
  EXPECT_EQ(w->CountLines("getvl3"), 3) << w->Err();
  EXPECT_EQ(board_.ReadFile("OPUS/VL3U_1.REQ").substr(0, 1), "X");
  EXPECT_EQ(board_.ReadFile("OPUS/VL3_USER.BBS"), index);
}

}  // namespace

namespace {

// vl3conf --setup puts the stand-ins beside the programs, telling
// GETVL3.COM where getvl3 writes the display files; a DOS program of the
// name that is not ours stays unless told.
TEST(StandinSetupE2E, TheStandInsGoBesideTheProgramsAndAForeignOneStays) {
  if (!std::filesystem::exists(testboard::BuiltProgram("GETVL3.COM")))
    GTEST_SKIP() << "built without nasm: no DOS stand-ins (apt-get install nasm; .ci/run does)";
  testboard::TempDir dir;
  const std::string vl3conf = testboard::BuiltProgram("vl3conf");
  auto r = testboard::RunProgram(vl3conf, {"--setup", dir.path()}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string com = testboard::ReadBytes(dir.path() + "/GETVL3.COM");
  const size_t block = com.find("VL3 STANDIN DATA");
  ASSERT_NE(block, std::string::npos);
  // getvl3's OutputPath as the setup hands it over from vl3.
  EXPECT_EQ(com.substr(block + 22, 8), std::string("C:\\Opus\0", 8));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/VL3.COM"));

  // The board's own old DOS program in lower case.
  std::filesystem::remove(dir.path() + "/VL3.COM");
  testboard::WriteBytes(dir.path() + "/vl3.com", "\xB4\x4C\xCD\x21");
  r = testboard::RunProgram(vl3conf, {"--setup", dir.path()}, "");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(Has(r.err, "vl3.com is there and is not a stand-in of vl3's; --force replaces it"))
      << r.err;
  EXPECT_EQ(testboard::ReadBytes(dir.path() + "/vl3.com"), "\xB4\x4C\xCD\x21");
  r = testboard::RunProgram(vl3conf, {"--setup", dir.path(), "--force"}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(testboard::ReadBytes(dir.path() + "/vl3.com").find("VL3 STANDIN DATA"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/VL3.COM")) << "one file of the name";
}

}  // namespace
