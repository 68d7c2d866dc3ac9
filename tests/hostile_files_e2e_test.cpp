// SPDX-License-Identifier: MIT
// Odd and hostile entries where the programs open or write files by name:
// a FIFO, a device or a directory where a board file should be, symbolic
// links planted in the output directory, display files that cannot be
// emptied.  Every run ends within its deadline and takes the ending of a
// file that cannot be opened; nothing is written outside its own file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "tests/testlib/board.h"
#include "tests/testlib/index_pair.h"

namespace {

namespace fs = std::filesystem;
using testboard::Key;
using testboard::Mail;

// Normal runs take milliseconds; a run that blocks in an open is killed.
constexpr int kDeadline = 20;

testboard::Message To(std::string_view to, uint16_t attribute = 0) {
  testboard::Message m;
  m.to = std::string(to);
  m.attribute = attribute;
  return m;
}

// What stands where a file should be.
enum class Odd { kFifo, kDirectory, kDevice };
const Odd kOdd[] = {Odd::kFifo, Odd::kDirectory, Odd::kDevice};
const char* OddName(Odd odd) {
  return odd == Odd::kFifo ? "FIFO" : odd == Odd::kDirectory ? "directory" : "device";
}

class HostileE2E : public ::testing::Test {
 protected:
  // Joseph Smith has messages 12 and 14 in area 5; the index pair is
  // compiled; he is the last caller.
  void SetUp() override {
    board.SetUsers({{"Joseph Smith", 10}, {"Ann", 10}});
    board.AddArea(5, "AREA5");
    board.AddMessage("AREA5", 12, To("Joseph Smith"));
    board.AddMessage("AREA5", 14, To("Joseph Smith"));
    board.SetDirBbs("AREA5", "General chat\r\n");
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail today\r\n");
    board.SetLastUser('R', "Joseph Smith");
    auto r = Vl3({"COMPILE"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  testboard::RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    auto r = testboard::RunProgramWithin(kDeadline, program, args, board.Host("OPUS"), {},
                                         {{"VL3_DRIVE_C", board.root()}});
    EXPECT_FALSE(r.timed_out) << program << " did not end";
    return r;
  }
  testboard::RunResult Vl3(const std::vector<std::string>& args) { return Run(vl3, args); }
  testboard::RunResult Getvl3(const std::vector<std::string>& args = {}) {
    return Run(getvl3, args);
  }

  // Puts the odd entry in the place of the board file rel.
  void Plant(Odd odd, const std::string& rel) {
    board.Remove(rel);
    const std::string host = board.Host(rel);
    switch (odd) {
      case Odd::kFifo: ASSERT_EQ(mkfifo(host.c_str(), 0644), 0); break;
      case Odd::kDirectory: board.MakeDir(rel); break;
      case Odd::kDevice: ASSERT_EQ(symlink("/dev/zero", host.c_str()), 0); break;
    }
  }

  testboard::Index Index() const {
    return testboard::Decode(board.ReadFile("OPUS/VL3_Data.BBS"),
                             board.ReadFile("OPUS/VL3_USER.BBS"));
  }

  testboard::Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());
};

TEST_F(HostileE2E, LastCallerFileThatIsNoFileIsNotFound) {
  testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");  // RescanOnUpdate
  for (Odd odd : kOdd) {
    SCOPED_TRACE(OddName(odd));
    Plant(odd, "OPUS/LASTUSER.BBS");
    auto r = Getvl3();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "LASTUSER.BBS  -  File Not Found\r\n");
    r = Vl3({"GETMAIL"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("LASTUSER.BBS  -  File Not Found"), std::string::npos) << r.out;
    r = Vl3({"UPDATE"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\nLASTUSER.BBS  -  File Not Found "), std::string::npos) << r.out;
  }
}

TEST_F(HostileE2E, UserFileThatIsNoFileIsMissing) {
  for (Odd odd : kOdd) {
    SCOPED_TRACE(OddName(odd));
    Plant(odd, "OPUS/USER.BBS");
    for (const char* command : {"COMPILE", "UPDATE"}) {
      auto r = Vl3({command});
      EXPECT_EQ(r.exit_code, 0) << command << r.err;
      EXPECT_NE(r.out.find("User-File is Missing"), std::string::npos) << command << r.out;
    }
  }
}

TEST_F(HostileE2E, IndexFilesThatAreNoFilesAreMissing) {
  const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  const std::string users = board.ReadFile("OPUS/VL3_USER.BBS");
  for (Odd odd : kOdd) {
    SCOPED_TRACE(OddName(odd));
    Plant(odd, "OPUS/VL3_USER.BBS");
    auto r = Getvl3();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Joseph Smith  Data Files Missing\r\n");
    board.Remove("OPUS/VL3_USER.BBS");
    board.WriteFile("OPUS/VL3_USER.BBS", users);

    Plant(odd, "OPUS/VL3_Data.BBS");
    r = Getvl3();
    EXPECT_EQ(r.exit_code, 99) << r.err;
    EXPECT_EQ(r.out, "Joseph Smith  Found\r\nData File Missing\r\n\r\n");
    r = Vl3({"UPDATE"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("VELLOTAR 3\xC3\x9F Data Files Missing - Compile first"),
              std::string::npos)
        << r.out;
    board.Remove("OPUS/VL3_Data.BBS");
    board.WriteFile("OPUS/VL3_Data.BBS", data);
  }
}

// Dir.BBS, the mail screen and a listed message: each read by the report,
// each with its own ending for a file that cannot be opened (a message
// that cannot be read cannot be shown to be the caller's: it is left out).
TEST_F(HostileE2E, ReportFilesThatAreNoFilesAreLeftOut) {
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA5, "\x01");  // ShowMsgText
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA8, "\x81\x82\x83\x84\x85\x86\x87");
  for (Odd odd : kOdd) {
    SCOPED_TRACE(OddName(odd));
    Plant(odd, "OPUS/AREA5/Dir.BBS");
    Plant(odd, "OPUS/MISC/ISMAIL.BBS");
    Plant(odd, "OPUS/AREA5/12.MSG");
    auto r = Getvl3();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("C:\\OPUS\\MISC\\Ismail Not Found\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n1 Messages Waiting \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("12.MSG"), std::string::npos) << r.out;
    const std::string list = board.ReadFile("OPUS/Vlist.bbs");
    // The list starts empty (no mail screen) and the area has no
    // description: " - " and the line end; 14 alone is listed.
    EXPECT_EQ(list.substr(0, 2), "\r\n") << list;
    EXPECT_NE(list.find("#5\x16\x01\x85 - \r\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\x16\x01\x83"
                        "14"),
              std::string::npos)
        << list;
    EXPECT_EQ(list.find("\x16\x01\x83"
                        "12"),
              std::string::npos)
        << list;
    const std::string texts = board.ReadFile("OPUS/msgbase.bbs");
    EXPECT_EQ(texts.find("12/"), std::string::npos) << texts;
    EXPECT_NE(texts.find("14/"), std::string::npos) << texts;
  }
}

// vl3conf is given the program file by name: a FIFO, a directory or a
// device there is refused at once, in the system's words.
TEST_F(HostileE2E, ProgramFileThatIsNoFileIsRefused) {
  for (Odd odd : kOdd) {
    SCOPED_TRACE(OddName(odd));
    Plant(odd, "OPUS/VL3.EXE");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{board.Host("OPUS/VL3.EXE")},
          std::vector<std::string>{board.Host("OPUS/VL3.EXE"), "OutputFormat=1"}}) {
      auto r = Run(testboard::BuiltProgram("vl3conf"), args);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_NE(r.err.find(odd == Odd::kDirectory ? "VL3.EXE: Is a directory\n"
                                                  : "VL3.EXE: not a plain file\n"),
                std::string::npos)
          << r.err;
    }
  }
}

// The scan lists the area and reads every numbered message; one that is
// no file is passed over like a number without a file.  The search for
// area files lists plain files only: SYSTEM7.BBS that is none is no area.
TEST_F(HostileE2E, ScanPassesOverMessagesThatAreNoFiles) {
  for (Odd odd : kOdd) {
    SCOPED_TRACE(OddName(odd));
    Plant(odd, "OPUS/AREA5/13.MSG");
    for (const char* command : {"COMPILE", "UPDATE"}) {
      auto r = Vl3({command});
      EXPECT_EQ(r.exit_code, 0) << command << r.out << r.err;
      EXPECT_EQ(Index().mail, (std::vector<Mail>{{1, Key("Joseph Smith"), {{5, 12}, {5, 14}}}}))
          << command;
    }
    board.Remove("OPUS/AREA5/13.MSG");
    Plant(odd, "OPUS/SYSTEM7.BBS");
    auto r = Vl3({"COMPILE"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(Index().areas.size(), 1u);
    EXPECT_EQ(Index().mail, (std::vector<Mail>{{1, Key("Joseph Smith"), {{5, 12}, {5, 14}}}}));
    board.Remove("OPUS/SYSTEM7.BBS");
  }
}

// The refresh finds message 12 received; in its place a FIFO, a directory
// or a device: the entry stays.
TEST_F(HostileE2E, RefreshKeepsTheEntryOfAMessageThatIsNoFile) {
  testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");  // RescanOnUpdate
  for (Odd odd : kOdd) {
    SCOPED_TRACE(OddName(odd));
    board.AddMessage("AREA5", 14, To("Joseph Smith", 0x04));
    Plant(odd, "OPUS/AREA5/12.MSG");
    auto r = Vl3({"UPDATE"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    auto x = Index();
    EXPECT_EQ(x.problems, "");
    EXPECT_EQ(x.mail, (std::vector<Mail>{{1, Key("Joseph Smith"), {{5, 12}}}}));
    // Back to a board where both are waiting.
    board.Remove("OPUS/AREA5/12.MSG");
    board.AddMessage("AREA5", 12, To("Joseph Smith"));
    board.AddMessage("AREA5", 14, To("Joseph Smith"));
    ASSERT_EQ(Vl3({"COMPILE"}).exit_code, 0);
  }
}

// A link planted where a run writes points at a file of the sysop's (or
// root's); the runs write their own files and leave it alone.
TEST_F(HostileE2E, PlantedLinksInTheOutputDirectoryAreNeverWrittenThrough) {
  testboard::TempDir elsewhere;
  const std::string victim = elsewhere.path() + "/passwd";
  auto plant = [&](const std::string& rel) {
    testboard::WriteBytes(victim, "root:x:0:0\n");
    board.Remove(rel);
    ASSERT_EQ(symlink(victim.c_str(), board.Host(rel).c_str()), 0) << rel;
  };
  auto is_link = [&](const std::string& rel) { return fs::is_symlink(board.Host(rel)); };
  const std::vector<Mail> both = {{1, Key("Joseph Smith"), {{5, 12}, {5, 14}}}};

  for (const char* command : {"COMPILE", "UPDATE"}) {
    SCOPED_TRACE(command);
    plant("OPUS/VL3_Data.$$$");
    plant("OPUS/VL3_USER.$$$");
    auto r = Vl3({command});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(testboard::ReadBytes(victim), "root:x:0:0\n");
    EXPECT_EQ(Index().mail, both);
    EXPECT_FALSE(board.Exists("OPUS/VL3_Data.$$$"));
    EXPECT_FALSE(board.Exists("OPUS/VL3_USER.$$$"));
  }

  plant("OPUS/Vlist.bbs");
  plant("OPUS/msgbase.bbs");
  auto r = Getvl3();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Joseph Smith  Found\r\n2 Messages Waiting \r\n\r\n");
  EXPECT_EQ(testboard::ReadBytes(victim), "root:x:0:0\n");
  EXPECT_FALSE(is_link("OPUS/Vlist.bbs"));
  EXPECT_FALSE(is_link("OPUS/msgbase.bbs"));
  EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs").substr(0, 15), "You have mail\r\n");

  // The failure ending empties the display files: not through links either.
  plant("OPUS/Vlist.bbs");
  plant("OPUS/msgbase.bbs");
  board.Remove("OPUS/LASTUSER.BBS");
  r = Getvl3();
  EXPECT_EQ(r.out, "LASTUSER.BBS  -  File Not Found\r\n");
  EXPECT_EQ(testboard::ReadBytes(victim), "root:x:0:0\n");

  // The log where it lies in the output directory.
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA6, "\x01");  // ActivateLog
  plant("OPUS/VL3.LOG");
  Getvl3();
  EXPECT_EQ(testboard::ReadBytes(victim), "root:x:0:0\n");
  EXPECT_TRUE(is_link("OPUS/VL3.LOG"));
}

// The previous caller's list must never be shown to the next one: a list
// that cannot be emptied is removed, and when neither works the run says so.
// File modes bind here even for root.
TEST_F(HostileE2E, DisplayFilesThatCannotBeEmptiedAreRemovedOrReported) {
  auto run = [&] {
    auto r = testboard::RunProgramHonouringModes(kDeadline, getvl3, {}, board.Host("OPUS"),
                                                 {{"VL3_DRIVE_C", board.root()}});
    EXPECT_FALSE(r.timed_out);
    return r;
  };
  ASSERT_EQ(Getvl3().exit_code, 0);
  ASSERT_TRUE(board.Exists("OPUS/Vlist.bbs"));
  ASSERT_TRUE(board.Exists("OPUS/msgbase.bbs"));
  chmod(board.Host("OPUS/Vlist.bbs").c_str(), 0444);
  chmod(board.Host("OPUS/msgbase.bbs").c_str(), 0444);
  board.Remove("OPUS/LASTUSER.BBS");
  auto r = run();
  if (r.exit_code == testboard::kModesCannotBind)
    GTEST_SKIP() << "root cannot give up its overrides here";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "LASTUSER.BBS  -  File Not Found\r\n");
  EXPECT_FALSE(board.Exists("OPUS/Vlist.bbs"));
  EXPECT_FALSE(board.Exists("OPUS/msgbase.bbs"));
  EXPECT_EQ(r.err, "getvl3: GETMAIL: cannot open LASTUSER.BBS (" + board.Host("OPUS/LASTUSER.BBS") +
                       "): No such file or directory\n");

  // A read-only list in a directory that keeps its entries: only a word
  // on standard error is left.  The list goes to its own directory here.
  board.SetLastUser('R', "Joseph Smith");
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0x00,
                        std::string("\x0B"
                                    "C:\\OPUS\\OUT",
                                    12));
  board.MakeDir("OPUS/OUT");
  for (const char* name : {"VL3_Data.BBS", "VL3_USER.BBS"})
    board.WriteFile(std::string("OPUS/OUT/") + name, board.ReadFile(std::string("OPUS/") + name));
  ASSERT_EQ(Getvl3().exit_code, 0);
  ASSERT_TRUE(board.Exists("OPUS/OUT/Vlist.bbs"));
  chmod(board.Host("OPUS/OUT/Vlist.bbs").c_str(), 0444);
  chmod(board.Host("OPUS/OUT/msgbase.bbs").c_str(), 0444);
  chmod(board.Host("OPUS/OUT").c_str(), 0555);
  board.Remove("OPUS/LASTUSER.BBS");
  r = run();
  chmod(board.Host("OPUS/OUT").c_str(), 0755);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "LASTUSER.BBS  -  File Not Found\r\n");
  // Said as the run begins, before anything that could hold it up.
  EXPECT_EQ(r.err, "getvl3: GETMAIL: cannot empty C:\\OPUS\\OUT\\vlist.bbs (" +
                       board.Host("OPUS/OUT/Vlist.bbs") +
                       "): Permission denied, nor can it be removed; it may still hold an earlier "
                       "caller's list\n"
                       "getvl3: GETMAIL: cannot empty C:\\OPUS\\OUT\\msgbase.bbs (" +
                       board.Host("OPUS/OUT/msgbase.bbs") +
                       "): Permission denied, nor can it be removed; it may still hold an earlier "
                       "caller's list\n"
                       "getvl3: GETMAIL: cannot open LASTUSER.BBS (" +
                       board.Host("OPUS/LASTUSER.BBS") + "): No such file or directory\n");
}

}  // namespace
