// SPDX-License-Identifier: MIT
// GETVL3 where a run cannot complete: its endings as the sysop reads them
// on standard error and in the log, runs stopped on the way, I/O errors,
// a hostile Dir.BBS, and the report put in place only when whole.  Faults
// the system cannot be made to give come from tests/testlib/fault_shim.c.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "tests/testlib/board.h"
#include "tests/testlib/index_pair.h"

namespace {

using namespace std::string_literals;
using testboard::AreaRecordBytes;
using testboard::Board;
using testboard::MailRecordBytes;
using testboard::UserIndexBytes;

constexpr int kDeadline = 60;
const std::string kEarlierList = "earlier caller's list";
const std::string kEarlierTexts = "earlier caller's texts";

#define PUNCT "\x16\x01\x85"
#define DESC "\x16\x01\x84"

class GetMailFailuresE2E : public ::testing::Test {
 protected:
  Board board;
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());

  void SetUp() override {
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail today\r\n");
    board.SetDirBbs("AREA5", "General chat\r\n");
    board.SetLastUser('R', "Joseph Smith");
    board.WriteFile("OPUS/VL3_Data.BBS", AreaRecordBytes(20, "C:\\OPUS\\AREA5", 5) +
                                             AreaRecordBytes(9999, "C:\\OPUS\\AREA5", 5) +
                                             MailRecordBytes(1, {{5, 12}, {5, 15}}));
    board.WriteFile("OPUS/VL3_USER.BBS", UserIndexBytes(1, 2, "Joseph Smith"));
    board.AddMessage("AREA5", 12, testboard::MessageTo("Joseph Smith"));
    board.AddMessage("AREA5", 15, testboard::MessageTo("Joseph Smith"));
    Patch(0xA6, "\x01");                          // ActivateLog
    Patch(0xA8, "\x81\x82\x83\x84\x85\x86\x87");  // distinct colours
  }
  void Patch(size_t offset, std::string_view bytes) {
    testboard::PatchBlock(getvl3, ".getvl3cfg", offset, bytes);
  }
  void EarlierCaller(const std::string& suffix) {
    board.WriteFile("OPUS/Vlist" + suffix + ".bbs", kEarlierList);
    board.WriteFile("OPUS/msgbase" + suffix + ".bbs", kEarlierTexts);
  }
  testboard::RunResult Run(const std::vector<std::string>& args,
                           std::map<std::string, std::string> env = {}) {
    env.emplace("VL3_DRIVE_C", board.root());
    return testboard::RunProgramWithin(kDeadline, getvl3, args, board.Host("OPUS"), "", env);
  }
  // The shim preloaded; the sanitizers' runtime then no longer comes first.
  static std::map<std::string, std::string> Faults(std::map<std::string, std::string> env) {
    env["LD_PRELOAD"] = VL3_FAULT_SHIM;
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    return env;
  }
  std::string LastLogText() {
    const std::string log = board.ReadFile("OPUS/VL3.LOG");
    if (log.size() < 20) return "(no log)";
    size_t start = log.rfind("\r\n", log.size() - 3);
    start = start == std::string::npos ? 0 : start + 2;
    return log.substr(start + 18, log.size() - start - 20);
  }
  // The shadows in OPUS ("Vlist.bbs.$$$", "Vlist.bbs.<pid>"): between
  // runs there are none.
  std::vector<std::string> LeftShadows() {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(board.Host("OPUS"))) {
      std::string name = e.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name.find(".bbs.") != std::string::npos) found.push_back(name);
    }
    return found;
  }
};

// Every ending of the lookup says on standard error what failed and where,
// as an abort does; the earlier caller's files are emptied, and where they
// cannot be reached (drive C: unmapped) the sysop is told, there and in the
// log.  Exit codes and screen lines stay those of the endings.
TEST_F(GetMailFailuresE2E, EndingsTable) {
  const std::string opus = board.Host("OPUS") + "/";
  const std::string unmapped = "drive C: is not mapped (set VL3_DRIVE_C)";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> damage;
    std::map<std::string, std::string> env;
    int code;
    std::string out, err, log;
    bool emptied;
  };
  const Case cases[] = {
      {"last-caller file of line 2 missing",
       {"2"},
       [] {},
       {},
       0,
       "LASTUSE2.BBS  -  File Not Found\r\n",
       "getvl3: GETMAIL: cannot open LASTUSE2.BBS (" + opus +
           "LASTUSE2.BBS): No such file or directory\n",
       "VL_3 GetMail LASTUSE2.BBS  -  File Not Found",
       true},
      {"user index missing",
       {},
       [&] { board.Remove("OPUS/VL3_USER.BBS"); },
       {},
       0,
       "Joseph Smith  Data Files Missing\r\n",
       "getvl3: GETMAIL: cannot open C:\\OPUS\\VL3_USER.BBS (" + opus +
           "VL3_USER.BBS): No such file or directory\n",
       "VL_3 GetMail Data Files Missing",
       true},
      {"data index missing",
       {},
       [&] { board.Remove("OPUS/VL3_Data.BBS"); },
       {},
       99,
       "Joseph Smith  Found\r\nData File Missing\r\n\r\n",
       "getvl3: GETMAIL: cannot open C:\\OPUS\\VL3_DATA.BBS (" + opus +
           "VL3_DATA.BBS): No such file or directory\n",
       "VL_3 Error GetMail  99 has Occurred at 0:0",
       true},
      {"index files damaged",
       {},
       [&] { board.WriteFile("OPUS/VL3_USER.BBS", UserIndexBytes(1, 9, "Joseph Smith")); },
       {},
       0,
       "Joseph Smith  Found\r\nData Files Damaged - Compile again\r\n",
       "getvl3: GETMAIL: cannot read C:\\OPUS\\VL3_DATA.BBS (" + opus +
           "VL3_Data.BBS): it does not match VL3_USER.BBS; run vl3 COMPILE\n",
       "VL_3 GetMail Data Files Damaged - Compile again",
       true},
      {"drive C: unmapped",
       {},
       [] {},
       {{"VL3_DRIVE_C", ""}},
       0,
       "Joseph Smith  Data Files Missing\r\n",
       "getvl3: GETMAIL: cannot empty C:\\OPUS\\vlist.bbs: " + unmapped +
           "; it may still hold an earlier caller's list\n"
           "getvl3: GETMAIL: cannot empty C:\\OPUS\\msgbase.bbs: " +
           unmapped +
           "; it may still hold an earlier caller's list\n"
           "getvl3: GETMAIL: cannot open C:\\OPUS\\VL3_USER.BBS: " +
           unmapped + "\n",
       "VL_3 GetMail Data Files Missing - cannot empty C:\\OPUS\\vlist.bbs: " + unmapped,
       false},
  };
  const std::string user_index = board.ReadFile("OPUS/VL3_USER.BBS");
  const std::string data_index = board.ReadFile("OPUS/VL3_Data.BBS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.WriteFile("OPUS/VL3_USER.BBS", user_index);
    board.WriteFile("OPUS/VL3_Data.BBS", data_index);
    c.damage();
    const std::string suffix = c.args.empty() ? "" : c.args[0];
    EarlierCaller(suffix);
    std::map<std::string, std::string> env = c.env;
    env.emplace("VL3_DRIVE_C", board.root());
    auto r = testboard::RunProgramWithin(kDeadline, getvl3, c.args, board.Host("OPUS"), "", env);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(LastLogText(), c.log);
    const std::string list = board.ReadFile("OPUS/Vlist" + suffix + ".bbs");
    const std::string texts = board.ReadFile("OPUS/msgbase" + suffix + ".bbs");
    EXPECT_EQ(list, c.emptied ? "" : kEarlierList);
    EXPECT_EQ(texts, c.emptied ? "" : kEarlierTexts);
    // Emptied, not removed: the board finds an empty list.
    EXPECT_TRUE(board.Exists("OPUS/Vlist" + suffix + ".bbs"));
  }
}

// A run stopped where it waits (killed, as a supervisor kills a run stuck
// on a mount): before the lookup, the earlier caller's list and texts are
// already gone; in the middle of the report, the board still finds the
// emptied files, never a list half written.  The next run is whole, and
// what the stopped runs wrote is gone.
TEST_F(GetMailFailuresE2E, AStoppedRunLeavesNeitherTheEarlierListNorHalfAReport) {
  Patch(0xA7, "\x02");  // OutputFormat 2 reads Dir.BBS while the list is written
  Patch(0xA5, "\x01");  // ShowMsgText
  for (const char* stop_at : {"VL3_USER.BBS", "Dir.BBS"}) {
    SCOPED_TRACE(stop_at);
    EarlierCaller("");
    auto r = Run({}, Faults({{"VL3_FAULT_KILL", stop_at}}));
    EXPECT_EQ(r.exit_code, 128 + SIGKILL) << r.out << r.err;
    EXPECT_TRUE(board.Exists("OPUS/Vlist.bbs"));
    EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"), "");
    EXPECT_EQ(board.ReadFile("OPUS/msgbase.bbs"), "");
  }
  auto r = Run({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(LeftShadows().empty());
  EXPECT_TRUE(board.ReadFile("OPUS/Vlist.bbs").starts_with("You have mail\r\n\r\n"));
  EXPECT_TRUE(board.ReadFile("OPUS/msgbase.bbs")
                  .ends_with("\x0FS"
                             "C:\\Opus\\Misc\\ShowFile\r\n"));
}

// A listed message that cannot be read is no silent gap in the caller's
// list: the run ends with a run-time error that names the file, on
// standard error and in the log, and leaves no list behind.
TEST_F(GetMailFailuresE2E, AnIOErrorOnAMessageEndsTheRunNamingTheFile) {
  for (const char* texts : {"\x00", "\x01"}) {
    SCOPED_TRACE(int{texts[0]});
    Patch(0xA5, std::string(texts, 1));
    EarlierCaller("");
    auto r = Run({}, Faults({{"VL3_FAULT_EIO", "AREA5/15.MSG"}}));
    EXPECT_EQ(r.exit_code, 160);
    EXPECT_NE((r.out + r.err).find("Runtime error 160 at 0004:0407."), std::string::npos)
        << r.out << r.err;
    EXPECT_NE(r.err.find("getvl3: GETMAIL: cannot read C:\\OPUS\\AREA5\\15.MSG (" +
                         board.Host("OPUS/AREA5/15.MSG") + "): Input/output error\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(LastLogText(), "VL_3 Error GetMail 160 has Occurred at 4:1031");
    EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"), "");
    EXPECT_EQ(board.ReadFile("OPUS/msgbase.bbs"), "");
  }
  // A message that is gone since the index run is left out, as before.
  board.Remove("OPUS/AREA5/15.MSG");
  auto r = Run({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("1 Messages Waiting"), std::string::npos);
}

// Dir.BBS gives the description from no more than its first 80 bytes, and
// none of its control bytes, NULs included, reaches the list.  The big
// file's bytes past its first 4 KB cannot be read at all: a reader that
// went on to find a line end would end with an empty description.
TEST_F(GetMailFailuresE2E, DirBbsIsReadNoFurtherThanTheShownLine) {
  Patch(0xA7, "\x02");
  struct Case {
    const char* what;
    std::string head;
    uint64_t size;
    std::string description;
  };
  const Case cases[] = {
      {"2 GB of NULs without a line end", "Big area", 2ull << 30,
       "Big area" + std::string(45, ' ')},
      {"control bytes",
       "Gen\0eral\x16\x01\x07"
       "chat\x0FSX\x1B[2J\r\nsecond line"s,
       0, "Gen eral   chat SX [2J" PUNCT "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.SetDirBbs("AREA5", c.head);
    if (c.size > 0) {
      ASSERT_EQ(truncate(board.Host("OPUS/AREA5/Dir.BBS").c_str(), static_cast<off_t>(c.size)), 0);
    }
    auto r = Run({}, Faults({{"VL3_FAULT_EIO", "Dir.BBS"}, {"VL3_FAULT_EIO_FROM", "4096"}}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string list = board.ReadFile("OPUS/Vlist.bbs");
    EXPECT_NE(list.find(PUNCT "\"" DESC + c.description + "\r\n"), std::string::npos) << list;
    // Only the list's own colour codes are below 0x20, besides line ends.
    std::string rest = list;
    for (size_t at; (at = rest.find("\x16\x01")) != std::string::npos;) rest.erase(at, 3);
    for (char b : rest)
      EXPECT_FALSE(static_cast<unsigned char>(b) < 0x20 && b != '\r' && b != '\n' && b != '\x0F')
          << int{b};
    EXPECT_EQ(rest.find('\0'), std::string::npos);
  }
}

// A Dir.BBS that is there but cannot be read leaves the area's description
// out of the list, as a missing one does, and says so on standard error
// with both paths and the reason; a missing one is said nowhere.
TEST_F(GetMailFailuresE2E, AnUnreadableDirBbsIsSaidAndTheListIsAsWithoutOne) {
  Patch(0xA7, "\x02");  // OutputFormat 2 shows the descriptions
  board.Remove("OPUS/AREA5/Dir.BBS");
  const auto without = Run({});
  ASSERT_EQ(without.exit_code, 0) << without.err;
  ASSERT_EQ(without.err, "");
  const std::string list = board.ReadFile("OPUS/Vlist.bbs");
  const std::string file = board.Host("OPUS/AREA5/Dir.BBS");
  const std::string said = "getvl3: GETMAIL: cannot %s C:\\OPUS\\AREA5\\Dir.BBS (" + file +
                           "): %s; the area is listed without its description\n";
  const auto line = [&](const std::string& action, const std::string& reason) {
    std::string l = said;
    l.replace(l.find("%s"), 2, action);
    l.replace(l.find("%s"), 2, reason);
    return l;
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::map<std::string, std::string> env;
    std::string err;
  };
  const auto plain = [&] { board.SetDirBbs("AREA5", "General chat\r\n"); };
  const Case cases[] = {
      {"an I/O error at the read", plain, Faults({{"VL3_FAULT_EIO", "Dir.BBS"}}),
       line("read", "Input/output error")},
      {"an I/O error at the open", plain, Faults({{"VL3_FAULT_OPEN", "Dir.BBS:5"}}),
       line("open", "Input/output error")},
      {"a FIFO in its place",
       [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
       {},
       line("open", "not a plain file")},
      {"a directory in its place",
       [&] { board.MakeDir("OPUS/AREA5/Dir.BBS"); },
       {},
       line("open", "Is a directory")},
      {"none at all", [] {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.Remove("OPUS/AREA5/Dir.BBS");
    c.make();
    const auto r = Run({}, c.env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, without.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"), list);
  }
}

// The report takes the file's place only when whole, by a rename: the
// file it replaces is the one of any letter case already there (a board
// made under DOS has VLIST.BBS), and that file's mode holds; no shadow
// stays behind.
TEST_F(GetMailFailuresE2E, TheReportReplacesTheFileOfAnyLetterCaseWhole) {
  Patch(0xA5, "\x01");
  board.WriteFile("OPUS/VLIST.BBS", kEarlierList);
  board.WriteFile("OPUS/MSGBASE.BBS", kEarlierTexts);
  ASSERT_EQ(chmod(board.Host("OPUS/VLIST.BBS").c_str(), 0640), 0);
  auto r = Run({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(board.ReadFile("OPUS/VLIST.BBS").starts_with("You have mail\r\n"));
  EXPECT_TRUE(board.ReadFile("OPUS/MSGBASE.BBS")
                  .starts_with("\x0B"
                               "Do you want to Read mail"));
  EXPECT_FALSE(board.Exists("OPUS/Vlist.bbs"));
  EXPECT_FALSE(board.Exists("OPUS/msgbase.bbs"));
  struct stat st {};
  ASSERT_EQ(stat(board.Host("OPUS/VLIST.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(LeftShadows().empty());
}

// Where the run may write the display files but add nothing to their
// directory, they are written in place as before: the report is not lost.
TEST_F(GetMailFailuresE2E, ADirectoryThatTakesNoNewFileHasItsFilesWrittenInPlace) {
  Patch(0xA5, "\x01");
  Patch(0xA6, "\x00");  // no log: the run's directory takes no new file
  Patch(0x00, std::string("\x0B"
                          "C:\\OPUS\\OUT",
                          12));  // OutputPath
  board.MakeDir("OPUS/OUT");
  for (const char* name : {"VL3_Data.BBS", "VL3_USER.BBS"})
    board.WriteFile(std::string("OPUS/OUT/") + name, board.ReadFile(std::string("OPUS/") + name));
  board.WriteFile("OPUS/OUT/Vlist.bbs", kEarlierList);
  board.WriteFile("OPUS/OUT/msgbase.bbs", kEarlierTexts);
  ASSERT_EQ(chmod(board.Host("OPUS/OUT").c_str(), 0555), 0);
  auto r = testboard::RunProgramHonouringModes(kDeadline, getvl3, {}, board.Host("OPUS"),
                                               {{"VL3_DRIVE_C", board.root()}});
  chmod(board.Host("OPUS/OUT").c_str(), 0755);
  if (r.exit_code == testboard::kModesCannotBind)
    GTEST_SKIP() << "root cannot give up its overrides here";
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(board.ReadFile("OPUS/OUT/Vlist.bbs").starts_with("You have mail\r\n"));
  EXPECT_TRUE(board.ReadFile("OPUS/OUT/msgbase.bbs")
                  .starts_with("\x0B"
                               "Do you want to Read mail"));
}

}  // namespace
