// SPDX-License-Identifier: MIT
// The configuration as the sysop meets it: VL3 INSTALL / INSTALLB with the
// editor driven by scripted keys, the save into both program files
// through GETVL3.DAT, and GETVL3 Install on its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/companion_config.h"
#include "config/config_block.h"
#include "platform/program_file/program_block.h"
#include "tests/testlib/board.h"
#include "tests/testlib/terminal_replay.h"

namespace {

namespace fs = std::filesystem;
using config::CompanionConfig;
using config::ConfigBlock;

// A failed read is recorded but does not stop the test; the block starts zeroed, so later
// comparisons do not work on uninitialised bytes.
template <typename Block>
Block ReadBlock(const std::string& program, const char* section) {
  Block b{};
  EXPECT_EQ(dos::ReadProgramBlock(program, section, &b, sizeof b), 0) << program;
  return b;
}

// The raw bytes include length bytes and the unused tail of each string, so comparing them is
// stricter than comparing fields through Get.
template <typename Block>
std::string Bytes(const Block& b) {
  return std::string(reinterpret_cast<const char*>(&b), sizeof b);
}

// The file is what it was, but for the block (which holds block).
void ExpectOnlyBlockChanged(const std::string& before, const std::string& program,
                            const char* section, const std::string& block) {
  std::string now = testboard::ReadBytes(program);
  // The ASSERT lines leave only this helper, not the calling test. Equal sizes come first because
  // the comparisons below use the same offsets in both files.
  ASSERT_EQ(now.size(), before.size());
  uint64_t offset = 0;
  ASSERT_EQ(dos::FindProgramBlock(program, section, block.size(), &offset), 0);
  EXPECT_TRUE(now.compare(0, offset, before, 0, offset) == 0) << "before the block";
  EXPECT_TRUE(now.compare(offset + block.size(), std::string::npos, before, offset + block.size(),
                          std::string::npos) == 0)
      << "after the block";
  EXPECT_EQ(now.substr(offset, block.size()), block);
}

// What VL3 exports from its block, field by field (paths cut to 40).
void ExpectCompanionOf(const CompanionConfig& c, const ConfigBlock& b) {
  auto cut = [](const std::string& s) { return s.substr(0, 40); };
  EXPECT_EQ(c.OutputPath.Get(), cut(b.OutputPath.Get()));
  EXPECT_EQ(c.MailFile.Get(), cut(b.MailFile.Get()));
  EXPECT_EQ(c.NoMailFile.Get(), cut(b.NoMailFile.Get()));
  EXPECT_EQ(c.LinkFile.Get(), cut(b.LinkFile.Get()));
  // The length byte is compared on its own because Get clamps it to the field and would hide a
  // wrong value.
  EXPECT_EQ(c.OutputPath.length, std::min<size_t>(b.OutputPath.length, 40));
  EXPECT_EQ(c.PauseAfterDisplay, b.PauseAfterDisplay);
  EXPECT_EQ(c.ShowMsgText, b.ShowMsgText);
  EXPECT_EQ(c.ActivateLog, b.ActivateLog);
  EXPECT_EQ(c.OutputFormat, b.OutputFormat);
  EXPECT_EQ(c.NameColour, b.NameColour);
  EXPECT_EQ(c.AreaNoColour, b.AreaNoColour);
  EXPECT_EQ(c.MessageNoColour, b.MessageNoColour);
  EXPECT_EQ(c.DescriptionColour, b.DescriptionColour);
  EXPECT_EQ(c.PunctuationColour, b.PunctuationColour);
  EXPECT_EQ(c.HeaderColour, b.HeaderColour);
  EXPECT_EQ(c.TextColour, b.TextColour);
}

// Keys that select main menu entry n from the entry selected now (cur)
// and press Enter.
std::string Go(int cur, int n) {
  return std::string(static_cast<size_t>((n - cur + 10) % 10), 'P') + "\r";
}

// Output of a run on a terminal of its own (a pseudo-terminal of 80 x 25):
// everything the program sent to it.
struct TerminalRun {
  int exit_code = -1;
  std::string output;
};

// Returns exit code -1 and no output when the pseudo-terminal cannot be set up, so the callers'
// check for 0 fails.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::string& keys) {
  TerminalRun r;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  std::string slave_name = ptsname(master);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  // The size is set before the child starts, so the program finds 80 x 25 from its first look.
  ioctl(master, TIOCSWINSZ, &ws);
  // Keeps the child from inheriting the master side. With a copy open in the child, closing it
  // here would not hang up the terminal.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  const pid_t pid = testboard::StartChild(
      program, args, {.cwd = cwd, .terminal = slave_name, .env = {{"TERM", "xterm"}}});
  // Keys go in once the editor has drawn and the terminal is in raw mode
  // (the pseudo-terminal's mode, as its master sees it), so that none is
  // echoed or held for a line.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool sent = false;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      // A run that hangs is killed after 60 seconds; WaitChild below still collects it.
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    // Waits 200 ms at most, so that the terminal mode is looked at again even when the program
    // sends nothing more. Raw mode may come after the last output.
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 200))) < 0) break;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(master, buf, sizeof buf);
      // On Linux a read from the master fails once no process holds the terminal open, so this is
      // the normal end of the loop as well as the error path.
      if (n <= 0) break;
      r.output.append(buf, static_cast<size_t>(n));
    }
    termios mode{};
    // The search covers all output so far, so a path split between two reads is still found.
    // ICANON being off shows that input is no longer held for a whole line.
    if (!sent && r.output.find("C:\\Opus") != std::string::npos && tcgetattr(master, &mode) == 0 &&
        (mode.c_lflag & ICANON) == 0) {
      if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
      sent = true;
    }
  }
  // The master is closed before the wait, so a child still on the terminal sees it hang up rather
  // than waiting for keys that will not come.
  close(master);
  r.exit_code = testboard::WaitChild(pid);
  return r;
}

// Each test works on its own copies of both programs, because a save rewrites the program files
// themselves. The bytes read in SetUp are the reference for "unchanged" and are also written back
// between rounds.
class ConfigE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vl3_ = testboard::CopyProgram("vl3", dir_.path());
    getvl3_ = testboard::CopyProgram("getvl3", dir_.path());
    vl3_before_ = testboard::ReadBytes(vl3_);
    getvl3_before_ = testboard::ReadBytes(getvl3_);
  }

  testboard::RunResult Run(const std::string& program, const std::vector<std::string>& args,
                           const std::string& keys = {}) {
    return testboard::RunProgram(program, args, dir_.path(), keys, {{"VL3_SCREEN_DUMP", dump_}});
  }

  std::string Data() const { return dir_.path() + "/GETVL3.DAT"; }

  testboard::TempDir dir_;
  // Kept apart from dir_ so that the screen dump does not show up among the board's files, which
  // one test lists by name. It must be declared before dump_, whose initialiser uses its path.
  testboard::TempDir dump_dir_;
  std::string dump_ = dump_dir_.path() + "/screen.dump";
  std::string vl3_, getvl3_;
  std::string vl3_before_, getvl3_before_;
};

TEST_F(ConfigE2eTest, ConfirmedSaveRewritesBothProgramsInTheirBlocksOnly) {
  for (const char* word : {"INSTALL", "installb"}) {
    SCOPED_TRACE(word);
    std::string long_path = "c:\\" + std::string(57, 'd');        // 60 characters
    // Each Go starts from the entry the one before it ended on, so the groups depend on their
    // order. The last Esc leaves the main menu and the Enter after it confirms the save.
    std::string keys = Go(1, 1) + long_path + "\r" +              // OutputPath
                       Go(1, 2) + "c:\\opus\\misc\\mail.bbs\r" +  // MailFile
                       Go(2, 7) + "2" +                           // OutputFormat
                       Go(7, 8) + "\rPPPPP\r\x1b" +        // CheckRcvdMail off, ShowMsgText on
                       Go(8, 9) + "\r203\rH\r$8C\r\x1b" +  // NameColour, TextColour
                       Go(9, 10) + "+5\r+9\r+5\r-5\r+7\r\x1b" +  // AreaList 7 9
                       "\x1b\r";
    auto r = Run(vl3_, {word}, keys);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("GETVL3.EXE installed succesfully"), std::string::npos) << r.out;
    // The companion deletes the data file once it has read it, so its absence shows that the
    // companion ran.
    EXPECT_FALSE(fs::exists(Data()));

    ConfigBlock want = config::MakeInitialBlock();
    ConfigBlock got = ReadBlock<ConfigBlock>(vl3_, ".vl3cfg");
    EXPECT_EQ(got.ProgramTitle.Get(), want.ProgramTitle.Get());
    EXPECT_EQ(got.OutputPath.Get(), "C:\\" + std::string(57, 'D'));
    // The typed name was in lower case and ended in .bbs; it is stored in upper case without the
    // extension.
    EXPECT_EQ(got.MailFile.Get(), "C:\\OPUS\\MISC\\MAIL");
    EXPECT_EQ(got.NoMailFile.Get(), want.NoMailFile.Get());
    EXPECT_EQ(got.OutputFormat, 2);
    EXPECT_EQ(got.CheckRcvdMail, 0);
    EXPECT_EQ(got.ShowMsgText, 1);
    EXPECT_EQ(got.NameColour, 203);
    // The $ marks hexadecimal input: $8C is 8 * 16 + 12 = 140.
    EXPECT_EQ(got.TextColour, 140);
    // The keys add 5, 9 and 5 again, remove 5 and add 7. One removal is enough although 5 was
    // entered twice, and 7 comes before 9 although it was added later. The length is the full 20,
    // with zero bytes after the two areas.
    EXPECT_EQ(got.AreaList.length, 20);
    EXPECT_EQ(got.AreaList.chars[0], 7);
    EXPECT_EQ(got.AreaList.chars[1], 9);
    EXPECT_EQ(std::string(got.AreaList.chars + 2, 18), std::string(18, '\0'));
    ExpectOnlyBlockChanged(vl3_before_, vl3_, ".vl3cfg", Bytes(got));

    CompanionConfig companion = ReadBlock<CompanionConfig>(getvl3_, ".getvl3cfg");
    ExpectCompanionOf(companion, got);
    // The 60 characters saved in VL3's own block are cut to the 40 that the companion's field
    // holds.
    EXPECT_EQ(companion.OutputPath.length, 40);
    ExpectOnlyBlockChanged(getvl3_before_, getvl3_, ".getvl3cfg", Bytes(companion));

    // The next run starts with the saved values.
    r = Run(vl3_, {"INSTALL"}, Go(1, 7).substr(0, 6));
    EXPECT_EQ(r.exit_code, 255);
    auto d = testboard::ReadScreenDump(dump_);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.Text(24, 19, 27), "VLIST.BBS Output format - 2");

    // Back to the start for the second word.
    testboard::WriteBytes(vl3_, vl3_before_);
    testboard::WriteBytes(getvl3_, getvl3_before_);
  }
}

TEST_F(ConfigE2eTest, EachProgramCarriesOnlyItsOwnBlock) {
  uint64_t offset = 0;
  EXPECT_EQ(dos::FindProgramBlock(vl3_, ".vl3cfg", sizeof(ConfigBlock), &offset), 0);
  // 100 is the result when the program has no block of that name, which is what keeps one
  // program's settings from being written into the other.
  EXPECT_EQ(dos::FindProgramBlock(vl3_, ".getvl3cfg", sizeof(CompanionConfig), &offset), 100);
  EXPECT_EQ(dos::FindProgramBlock(getvl3_, ".getvl3cfg", sizeof(CompanionConfig), &offset), 0);
  EXPECT_EQ(dos::FindProgramBlock(getvl3_, ".vl3cfg", sizeof(ConfigBlock), &offset), 100);
  // As shipped.
  EXPECT_EQ(Bytes(ReadBlock<ConfigBlock>(vl3_, ".vl3cfg")), Bytes(config::MakeInitialBlock()));
  EXPECT_EQ(Bytes(ReadBlock<CompanionConfig>(getvl3_, ".getvl3cfg")),
            Bytes(config::MakeInitialCompanion()));
}

TEST_F(ConfigE2eTest, EscAtTheClosingPromptWritesNoFile) {
  // The first Esc leaves the main menu and the second answers the closing prompt without saving.
  // The shell starts the companion all the same, and with no data file to read it changes nothing.
  auto r = Run(vl3_, {"INSTALL"}, Go(1, 1) + "c:\\else\r" + Go(1, 7) + "3\x1b\x1b");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("installed"), std::string::npos) << r.out;
  EXPECT_EQ(testboard::ReadBytes(vl3_), vl3_before_);
  EXPECT_EQ(testboard::ReadBytes(getvl3_), getvl3_before_);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"getvl3", "vl3"}));
  // The editor left a cleared screen; the run ends there.
  auto d = testboard::ReadScreenDump(dump_);
  ASSERT_TRUE(d.ok);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(d.Text(1, row, 80), std::string(80, ' ')) << row;
}

TEST_F(ConfigE2eTest, ReadOnlyProgramFileKeepsTheDataFileAndSaysSo) {
  // Without the companion the data file stays to be looked at.
  fs::remove(getvl3_);
  // Without write permission VL3 cannot put the block into its own file, while the directory still
  // lets it create GETVL3.DAT.
  chmod(vl3_.c_str(), 0555);
  auto r = Run(vl3_, {"INSTALL"}, Go(1, 7) + "1\x1b\r");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(testboard::ReadBytes(vl3_), vl3_before_);
  std::string data = testboard::ReadBytes(Data());
  // 175 bytes is one whole companion record. Checking the size first keeps the copy below from
  // reading past the end of the string.
  ASSERT_EQ(data.size(), 175u);
  CompanionConfig exported;
  memcpy(&exported, data.data(), sizeof exported);
  ConfigBlock block = config::MakeInitialBlock();
  block.OutputFormat = 1;
  ExpectCompanionOf(exported, block);

  // The message itself is cleared at once; the terminal sees it go by.
  fs::remove(Data());
  // Esc and Enter alone, with no setting changed, still go through the whole save.
  auto t = RunOnTerminal(vl3_, {"INSTALLB"}, dir_.path(), "\x1b\r");
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_TRUE(testboard::EverShown(t.output, "Updating VList Exec File"));
  EXPECT_TRUE(testboard::EverShown(t.output, "Error writing to executable file"));
  EXPECT_FALSE(testboard::EverShown(t.output, "VL3.EXE updated succesfully"));
  EXPECT_TRUE(fs::exists(Data()));
  EXPECT_EQ(testboard::ReadBytes(vl3_), vl3_before_);
}

// Uses a real terminal because the messages are overwritten: EverShown searches everything sent,
// where a final screen would no longer hold them.
TEST_F(ConfigE2eTest, SaveOnATerminalSaysUpdated) {
  auto t = RunOnTerminal(vl3_, {"INSTALLB"}, dir_.path(), Go(1, 7) + "3\x1b\r");
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_TRUE(testboard::EverShown(t.output, "Updating VList Exec File"));
  EXPECT_TRUE(testboard::EverShown(t.output, "VL3.EXE updated succesfully"));
  EXPECT_TRUE(testboard::EverShown(t.output, "GETVL3.EXE installed succesfully"));
  EXPECT_FALSE(testboard::EverShown(t.output, "Error writing"));
  EXPECT_EQ(ReadBlock<ConfigBlock>(vl3_, ".vl3cfg").OutputFormat, 3);
  EXPECT_EQ(ReadBlock<CompanionConfig>(getvl3_, ".getvl3cfg").OutputFormat, 3);
}

TEST_F(ConfigE2eTest, DataFileThatCannotBeCreatedIsARunTimeErrorBeforeTheSave) {
  // A directory with the data file's name makes creating the file fail. The data file comes before
  // the rewrite of VL3, so the run stops with both programs as they were, and the run-time error
  // number 5 becomes the exit code.
  fs::create_directory(Data());
  auto r = Run(vl3_, {"INSTALL"}, Go(1, 7) + "1\x1b\r");
  EXPECT_EQ(r.exit_code, 5) << r.out;
  // The report goes where the cursor was, in the closing prompt's window.
  EXPECT_NE((r.out + r.err).find("005 at 0006:0600"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(testboard::ReadBytes(vl3_), vl3_before_);
  EXPECT_EQ(testboard::ReadBytes(getvl3_), getvl3_before_);
}

TEST_F(ConfigE2eTest, GetmailInstallSavesWithoutStartingTheCompanion) {
  // The first word is GETMAIL, so the shell takes its mail branch and never reaches
  // RunCompanionInstall. The save updates VL3's block and leaves the exported record on disk for a
  // later companion run.
  auto r = Run(vl3_, {"GETMAIL", "INSTALL"}, Go(1, 7) + "1\x1b\r");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ConfigBlock got = ReadBlock<ConfigBlock>(vl3_, ".vl3cfg");
  EXPECT_EQ(got.OutputFormat, 1);
  ExpectOnlyBlockChanged(vl3_before_, vl3_, ".vl3cfg", Bytes(got));
  EXPECT_EQ(testboard::ReadBytes(getvl3_), getvl3_before_);
  ASSERT_EQ(testboard::ReadBytes(Data()).size(), 175u);
  CompanionConfig exported;
  // The string returned by ReadBytes lives until the end of this statement, long enough for the
  // copy.
  memcpy(&exported, testboard::ReadBytes(Data()).data(), sizeof exported);
  ExpectCompanionOf(exported, got);
}

// A companion record as VL3 would export it, with recognisable values.
CompanionConfig SampleRecord() {
  CompanionConfig c = config::MakeInitialCompanion();
  c.OutputPath.Set("D:\\OUT");
  c.MailFile.Set("D:\\MISC\\MAIL");
  c.NoMailFile.Set("D:\\MISC\\NOMAIL");
  c.LinkFile.Set("D:\\MISC\\LINK");
  c.ShowMsgText = 1;
  c.ActivateLog = 1;
  c.OutputFormat = 2;
  c.NameColour = 203;
  c.TextColour = 255;
  return c;
}

TEST_F(ConfigE2eTest, CompanionInstallTakesTheFirst175BytesAndDeletesTheFile) {
  struct Case {
    std::string name;
    std::string tail;
  } cases[] = {
      {"GETVL3.DAT", ""},
      {"Getvl3.dat", std::string(25, 'x')},  // 200 bytes
      {"getvl3.dat", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testboard::WriteBytes(getvl3_, getvl3_before_);
    CompanionConfig record = SampleRecord();
    testboard::WriteBytes(dir_.path() + "/" + c.name, Bytes(record) + c.tail);
    auto r = Run(getvl3_, {"Install"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("GETVL3.EXE installed succesfully\r\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_.path() + "/" + c.name));
    ExpectOnlyBlockChanged(getvl3_before_, getvl3_, ".getvl3cfg", Bytes(record));
  }
}

// The record copied over the block holds ActivateLog: the run that
// installs it logs by it, whatever the block said before.
TEST_F(ConfigE2eTest, CompanionInstallLogsByTheInstalledFlag) {
  for (uint8_t flag : {1, 0}) {
    SCOPED_TRACE(int{flag});
    testboard::WriteBytes(getvl3_, getvl3_before_);
    // The companion as it stands logs the opposite way.
    testboard::PatchBlock(getvl3_, ".getvl3cfg", 0xA6, std::string(1, static_cast<char>(!flag)));
    // The round with flag 1 leaves a log behind, which would make the round with flag 0 fail.
    fs::remove(dir_.path() + "/VL3.LOG");
    CompanionConfig record = SampleRecord();
    record.ActivateLog = flag;
    testboard::WriteBytes(Data(), Bytes(record));
    auto r = Run(getvl3_, {"Install"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string log = dir_.path() + "/VL3.LOG";
    if (flag) {
      std::string entries = testboard::ReadBytes(log);
      // The date and time vary from run to run, so only the entry's length and its fixed ending
      // are compared. The length also shows that there is exactly one entry.
      EXPECT_EQ(entries.size(),
                std::string("& 05 Mar 14:07:09 VL_3 GetMail Normal Termination\r\n").size());
      EXPECT_NE(entries.find(" VL_3 GetMail Normal Termination\r\n"), std::string::npos) << entries;
    } else {
      EXPECT_FALSE(fs::exists(log));
    }
  }
}

TEST_F(ConfigE2eTest, CompanionInstallOfAShortFileIsARunTimeError) {
  // 100 bytes are too few for a record of 175. The read fails before anything is deleted or
  // written, so the short file and the program both stay as they were, and the exit code is the
  // run-time error number.
  testboard::WriteBytes(Data(), Bytes(SampleRecord()).substr(0, 100));
  auto r = Run(getvl3_, {"Install"});
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_NE(r.out.find("Runtime error 100 at "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("installed"), std::string::npos);
  EXPECT_EQ(testboard::ReadBytes(Data()).size(), 100u);
  EXPECT_EQ(testboard::ReadBytes(getvl3_), getvl3_before_);
}

TEST_F(ConfigE2eTest, CompanionInstallWithoutDataFileEndsQuietly) {
  // A missing data file is not an error: the companion ends with 0 and prints neither a success
  // nor an error message.
  auto r = Run(getvl3_, {"Install"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("installed"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  EXPECT_EQ(testboard::ReadBytes(getvl3_), getvl3_before_);
}

TEST_F(ConfigE2eTest, CompanionInstallIntoAReadOnlyProgramSaysSo) {
  chmod(getvl3_.c_str(), 0555);
  testboard::WriteBytes(Data(), Bytes(SampleRecord()));
  auto r = Run(getvl3_, {"Install"});
  // The exit code is 0 even though the write failed, so the printed message is the only sign of
  // it.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Error writing to executable file\r\n"), std::string::npos) << r.out;
  // The data file is gone all the same: the settings must be saved again.
  EXPECT_FALSE(fs::exists(Data()));
  EXPECT_EQ(testboard::ReadBytes(getvl3_), getvl3_before_);
}

TEST_F(ConfigE2eTest, CompanionInstallKeepsADamagedLengthByteAsItIs) {
  CompanionConfig record = SampleRecord();
  // The record is written as raw bytes, so the length of 200 reaches the program file unchecked.
  record.MailFile.length = 200;  // beyond the field's 40
  testboard::WriteBytes(Data(), Bytes(record));
  auto r = Run(getvl3_, {"Install"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  CompanionConfig got = ReadBlock<CompanionConfig>(getvl3_, ".getvl3cfg");
  // The install copies the record byte for byte and does not correct the fields on the way; the
  // clamping happens in Get.
  EXPECT_EQ(Bytes(got), Bytes(record));
  // Every reader clamps it to the field.
  EXPECT_EQ(got.MailFile.Get().size(), 40u);
}

}  // namespace
