// SPDX-License-Identifier: MIT
// The mail-waiting report as the board meets it: GETVL3 on the logon path
// and VL3 GETMAIL, on a small board whose index files are written here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "tests/testlib/board.h"
#include "tests/testlib/child.h"
#include "tests/testlib/index_pair.h"

namespace {

using namespace std::string_literals;
using testboard::AreaRecordBytes;
using testboard::Board;
using testboard::Int16Bytes;
using testboard::MailRecordBytes;
using testboard::RunProgram;
using testboard::UserIndexBytes;

// Distinct colours patched into the programs.
#define NAME "\x16\x01\x81"
// The last byte of AREA is the second byte that DistinctColours writes, and MSG to HDR follow in
// the same order, so text printed in a neighbour's colour fails the comparison. Text after these
// macros must stay in a literal of its own: within one literal, \x83 followed by 12 would be read
// as one longer hex escape.
#define AREA "\x16\x01\x82"
#define MSG "\x16\x01\x83"
#define DESC "\x16\x01\x84"
#define PUNCT "\x16\x01\x85"
#define HDR "\x16\x01\x86"
#define PAUSE "\n\n\r" PUNCT "Press " DESC "ENTER" PUNCT " to continue\x0FR|\r\n"
// The s suffix is needed for the zero byte inside: as a plain literal, the string would end there
// when converted to std::string.
#define LINK          \
  "\x16\x01\x00\x0FS" \
  "C:\\Opus\\Misc\\ShowFile\r\n"s
// CHAT and SYSOP are the area descriptions SetUp stores for AREA5 and AREA7, without their line
// ends and in quotes of the punctuation colour.
#define CHAT PUNCT "\"" DESC "General chat" PUNCT "\""
#define SYSOP PUNCT "\"" DESC "Sysop" PUNCT "\""

// Fixture with a hand-made index pair, so a test can let the index disagree with the message
// files, or damage it, without running COMPILE. Settings are patched into the executables
// themselves, hence a private copy of both programs for each test.
class GetMailE2E : public ::testing::Test {
 protected:
  // Must stay declared before the two program paths, whose initialisers copy into board.root().
  Board board;
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());
  std::string vl3 = testboard::CopyProgram("vl3", board.root());

  void SetUp() override {
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail today\r\n");
    board.SetDirBbs("AREA5", "General chat\r\n");
    board.SetDirBbs("AREA7", "Sysop\r\n");
    board.SetLastUser('R', "Joseph Smith");
    // Three area records come first, then the mail record. A message number above 9999 is listed
    // as "r" and the number less 9999: 9999 + 15 = 10014 comes out as r15, while 12 and 3 stay
    // plain.
    board.WriteFile("OPUS/VL3_Data.BBS", AreaRecordBytes(20, "C:\\OPUS\\AREA5", 5) +
                                             AreaRecordBytes(9, "C:\\OPUS\\AREA7", 7) +
                                             AreaRecordBytes(9999, "C:\\OPUS\\AREA7", 7) +
                                             MailRecordBytes(1, {{5, 12}, {5, 9999 + 15}, {7, 3}}));
    // The 3 is the place of the mail record in the data file, counted from zero after the three
    // area records.
    board.WriteFile("OPUS/VL3_USER.BBS", UserIndexBytes(1, 3, "Joseph Smith"));
    testboard::Message m;
    m.to = "Joseph Smith";
    board.AddMessage("AREA5", 12, m);
    board.AddMessage("AREA5", 15, m);
    board.AddMessage("AREA7", 3, m);
  }
  testboard::RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    return RunProgram(program, args, board.Host("OPUS"), "", {{"VL3_DRIVE_C", board.root()}});
  }
  // The number of bytes written is the length of the view. A plain literal ends at its first zero
  // byte, so patching a zero needs a string of explicit length.
  void PatchGetvl3(size_t offset, std::string_view bytes) {
    testboard::PatchBlock(getvl3, ".getvl3cfg", offset, bytes);
  }
  void DistinctColours() { PatchGetvl3(0xA8, "\x81\x82\x83\x84\x85\x86\x87"); }
};

TEST_F(GetMailE2E, WorkedExampleInEveryFormat) {
  DistinctColours();
  const std::string screen = "You have mail\r\n";
  // The first member is the format byte patched in at 0xA7, the second the whole expected
  // Vlist.bbs.
  const std::pair<char, std::string> cases[] = {
      {1, screen +
              "\r\n"
              "\r\n" HDR "   Area " AREA "#5" PUNCT " - " MSG "12" PUNCT ",r" MSG "15"
              "\r\n" HDR "   Area " AREA "#7" PUNCT " - " MSG "3" PAUSE +
              LINK},
      {2, screen +
              "\r\n"
              "\r\n" HDR "   Area " AREA "#5" PUNCT " - " CHAT "\r\n" HDR "Message(s) - " MSG
              "12" PUNCT ",r" MSG "15"
              "\r\n" HDR "   Area " AREA "#7" PUNCT " - " SYSOP "\r\n" HDR "Message(s) - " MSG
              "3" PAUSE +
              LINK},
      {3, screen +
              "\r\n" NAME "\x06\x02\r\n"
              "\r\n" HDR "   Area " AREA "#5" PUNCT " - " CHAT "\r\n\r\n" HDR "Message(s) - " MSG
              "12" PUNCT ",r" MSG "15"
              "\r\n" HDR "\r\n   Area " AREA "#7" PUNCT " - " SYSOP "\r\n\r\n" HDR
              "Message(s) - " MSG "3"
              "\n\n\r" +
              std::string(50, ' ') + PUNCT "Press " DESC "ENTER" PUNCT " to continue\x0FR|\r\n" +
              LINK},
      {4, screen +
              "\r\nName:     " NAME "\x06\x02\r\n" HDR "Area:     " AREA "#5" PUNCT " - " CHAT
              "\r\n" HDR "Msg(s):   " MSG "12" PUNCT ",r" MSG "15" HDR "\r\nArea:     " AREA
              "#7" PUNCT " - " SYSOP "\r\n" HDR "Msg(s):   " MSG "3" PAUSE +
              LINK},
  };
  // The same copy is patched again in each round, so the colours set above hold for all four
  // formats, and each run has to replace the list of the round before.
  for (const auto& [format, want] : cases) {
    SCOPED_TRACE(static_cast<int>(format));
    PatchGetvl3(0xA7, std::string(1, format));
    auto r = Run(getvl3, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Joseph Smith  Found\r\n3 Messages Waiting \r\n\r\n");
    EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"), want);
    // With ShowMsgText left alone the file holds just the prompt. The literal is split after \x0B
    // because the D of "Do" is itself a hex digit.
    EXPECT_EQ(board.ReadFile("OPUS/msgbase.bbs"),
              "\x0B"
              "Do you want to Read mail [Y/n]\x0FRYn| \x0FUN\x0FSnul\r\n");
  }
}

TEST_F(GetMailE2E, ShippedSettingsAndMessageTexts) {
  PatchGetvl3(0xA5, "\x01");  // ShowMsgText
  testboard::Message m;
  m.from = "Sysop";
  m.to = "Joseph Smith";
  m.subject = "Welcome";
  m.date = "05 Mar 26  14:07:09";
  m.text = "Hello\r\n\x01MSGID: 1:2/3 4\r\nSEEN-BY: 1/1\r\n";
  // Replaces message 3 from SetUp, so that its header fields and its control lines have known
  // contents.
  board.AddMessage("AREA7", 3, m);
  // Messages 12 and 15 are gone since the index was built: they leave no
  // trace, and the count is of what is listed.
  board.Remove("OPUS/AREA5/12.MSG");
  board.Remove("OPUS/AREA5/15.MSG");
  auto r = Run(getvl3, {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Joseph Smith  Found\r\n1 Messages Waiting \r\n"
            "\r\x1B[KReading C:\\OPUS\\AREA7\\3.MSG\r\n");
  const std::string list = board.ReadFile("OPUS/Vlist.bbs");
  EXPECT_EQ(list.find("#5"), std::string::npos);
  // With message texts on, a link to MSGBASE precedes the ShowFile link.
  EXPECT_TRUE(
      list.ends_with("\x16\x01\x00\x0FS"
                     "C:\\OPUS\\MSGBASE\r\n"s
                     "\x16\x01\x00\x0FS"
                     "C:\\Opus\\Misc\\ShowFile\r\n"s));
  // The sender is padded to 36 columns (5 + 31) and the subject to 60 (7 + 53). In the text the
  // MSGID tag gives way to blanks, its value staying in place, and the SEEN-BY text is gone.
  EXPECT_EQ(board.ReadFile("OPUS/msgbase.bbs"),
            "\x0B"
            "Do you want to Read mail [Y/n]\x0FRYn| \x0FUN\x0FSnul\r\n"
            "\n\x16\x01\x8B"
            "003/001    05 Mar 26      14:07:09\r\n"
            "\x16\x01\x8B"
            "From:     \x16\x01\x8FSysop" +
                std::string(31, ' ') +
                "\r\n"
                "\x16\x01\x8B"
                "Subject: \x16\x01\x8FWelcome" +
                std::string(53, ' ') +
                "\r\n"
                "\x16\x01\x8B"
                "Area:    \x16\x01\x8B\"\x16\x01\x8FSysop\x16\x01\x8B\"\x16\x01\x83\n\n\r\n"
                "Hello\r\n        1:2/3 4\r\n"
                "\r\n"
                "\n\r\x16\x01\x83More [Y,n] \x0FRYN|\n\r\x0FUN\x0FS"
                "C:\\Opus\\Misc\\ShowFile\r\n"
                "\x0FS"
                "C:\\Opus\\Misc\\ShowFile\r\n");
}

TEST_F(GetMailE2E, Vl3GetMailEqualsGetvl3) {
  // GETVL3 with the settings VL3 ships with.
  std::string paths;
  // Each path is a length byte and a 40-byte field, so the four take 4 * 41 = 164 (0xA4) bytes and
  // end short of ShowMsgText at 0xA5. Their spelling matters, as the links in the lists repeat it
  // letter for letter.
  for (const char* p :
       {"C:\\Opus", "C:\\OPUS\\Misc\\Ismail", "C:\\Opus\\Misc\\Nomail", "C:\\opus\\Misc\\Sysmess"})
    paths += static_cast<char>(strlen(p)) + testboard::NameField(p, 40);
  PatchGetvl3(0, paths);
  board.SetLastUser('2', "Joseph Smith");
  auto a = Run(vl3, {"GETMAIL", "2"});
  EXPECT_EQ(a.exit_code, 0) << a.err;
  const std::string list = board.ReadFile("OPUS/Vlist2.bbs");
  const std::string text = board.ReadFile("OPUS/msgbase2.bbs");
  // This label belongs to format 4 alone, so an empty list or another format cannot pass as equal
  // below.
  EXPECT_NE(list.find("Msg(s):   "), std::string::npos);
  EXPECT_TRUE(
      list.ends_with("\x0FS"
                     "C:\\opus\\Misc\\Sysmess\r\n"));
  // Without the removal, files left by VL3 would be compared with themselves if GETVL3 wrote
  // nothing.
  board.Remove("OPUS/Vlist2.bbs");
  board.Remove("OPUS/msgbase2.bbs");
  auto b = Run(getvl3, {"2"});
  EXPECT_EQ(b.exit_code, 0) << b.err;
  EXPECT_EQ(board.ReadFile("OPUS/Vlist2.bbs"), list);
  EXPECT_EQ(board.ReadFile("OPUS/msgbase2.bbs"), text);
  EXPECT_FALSE(board.Exists("OPUS/Vlist.bbs"));
}

TEST_F(GetMailE2E, FailureEndingsWithLog) {
  PatchGetvl3(0xA6, "\x01");  // ActivateLog
  struct Case {
    const char* what;
    std::string user_index;  // empty: removed
    bool data;
    int code;
    std::string out;
    std::string log;
  };
  // The missing data index shows only once the caller is found, and is the one case with an error
  // code. "damaged" points at record 9 of a file that has four.
  const Case cases[] = {
      {"not found", UserIndexBytes(1, 3, "Somebody"), true, 0, "Joseph Smith  NOT Found\r\n\r\n",
       "VL_3 GetMail Normal Termination"},
      {"user index missing", "", true, 0, "Joseph Smith  Data Files Missing\r\n",
       "VL_3 GetMail Data Files Missing"},
      {"data index missing", UserIndexBytes(1, 3, "Joseph Smith"), false, 99,
       "Joseph Smith  Found\r\nData File Missing\r\n\r\n",
       "VL_3 Error GetMail  99 has Occurred at 0:0"},
      {"damaged", UserIndexBytes(1, 9, "Joseph Smith"), true, 0,
       "Joseph Smith  Found\r\nData Files Damaged - Compile again\r\n",
       "VL_3 GetMail Data Files Damaged - Compile again"},
  };
  // Kept from before the loop, because one case deletes the file and the next needs it back.
  const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh log per case, so that the comparison below sees a single entry.
    board.Remove("OPUS/VL3.LOG");
    if (c.user_index.empty())
      board.Remove("OPUS/VL3_USER.BBS");
    else
      board.WriteFile("OPUS/VL3_USER.BBS", c.user_index);
    if (c.data)
      board.WriteFile("OPUS/VL3_Data.BBS", data);
    else
      board.Remove("OPUS/VL3_Data.BBS");
    // Leftovers of an earlier caller: every ending has to empty or replace them, or this caller
    // would be shown someone else's mail.
    board.WriteFile("OPUS/Vlist.bbs", "earlier caller's list");
    board.WriteFile("OPUS/msgbase.bbs", "earlier caller's texts");
    auto r = Run(getvl3, {});
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    const std::string log = board.ReadFile("OPUS/VL3.LOG");
    // Stops the test before substr(18), which throws on a log shorter than that. The first 18
    // bytes are not compared.
    ASSERT_GT(log.size(), 20u);
    EXPECT_EQ(log.substr(18), c.log + "\r\n");
    EXPECT_EQ(board.ReadFile("OPUS/msgbase.bbs"), "");
    // Only a caller without mail gets a list, the NOMAIL screen and a prompt; the other endings
    // leave it empty.
    if (c.code == 0 && c.what == std::string("not found"))
      EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"),
                "No mail today\r\n\x16\x01\x8BPress \x16\x01\x8F"
                "ENTER\x16\x01\x8B to continue \x0FR|");
    else
      EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"), "");
  }
  board.Remove("OPUS/LASTUSER.BBS");
  auto r = Run(getvl3, {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "LASTUSER.BBS  -  File Not Found\r\n");
}

// The two letters are followed by ten zero bytes, 12 in all, and the s suffix keeps them in the
// expected text. The lower-case argument reads the same last-caller file as 'R'.
TEST_F(GetMailE2E, CallerNameBytesGoOutRawOffATerminal) {
  board.SetLastUser('R', "Al");
  auto r = Run(getvl3, {"r"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Al\0\0\0\0\0\0\0\0\0\0  NOT Found\r\n\r\n"s);
}

// The hand-off has to end without starting a report, so no list may appear.
TEST_F(GetMailE2E, InstallHandOffOfGetvl3) {
  auto r = Run(getvl3, {"INSTALL"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("\r\n"));
  EXPECT_FALSE(board.Exists("OPUS/Vlist.bbs"));
}

// The names in the board's directory.
std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// A finished report leaves the directory holding what it held and the
// display files, nothing beside them, run after run; two runs of one line
// at once leave one whole report and nothing else, and so does a run
// while another report of the line holds the line's shadow.
TEST_F(GetMailE2E, ReportsLeaveNothingBesideTheDisplayFiles) {
  PatchGetvl3(0xA5, "\x01");  // ShowMsgText
  PatchGetvl3(0xA6, "\x00");  // no log
  const std::string opus = board.Host("OPUS");
  std::set<std::string> expected = NamesIn(opus);
  expected.insert({"Vlist.bbs", "msgbase.bbs"});
  std::string list, texts;
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(Run(getvl3, {}).exit_code, 0);
    EXPECT_EQ(NamesIn(opus), expected) << "run " << run;
    if (run > 0) {
      EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"), list);
      EXPECT_EQ(board.ReadFile("OPUS/msgbase.bbs"), texts);
    }
    list = board.ReadFile("OPUS/Vlist.bbs");
    texts = board.ReadFile("OPUS/msgbase.bbs");
  }
  ASSERT_NE(texts.find("Do you want to Read mail"), std::string::npos);
  const testboard::ChildStart start{.cwd = opus, .env = {{"VL3_DRIVE_C", board.root()}}};
  for (int pair = 0; pair < 20; ++pair) {
    const pid_t a = testboard::StartChild(getvl3, {}, start);
    const pid_t b = testboard::StartChild(getvl3, {}, start);
    EXPECT_EQ(testboard::WaitChild(a), 0);
    EXPECT_EQ(testboard::WaitChild(b), 0);
    EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"), list) << "pair " << pair;
    EXPECT_EQ(board.ReadFile("OPUS/msgbase.bbs"), texts) << "pair " << pair;
    EXPECT_EQ(NamesIn(opus), expected) << "pair " << pair;
  }
  // The shadow of a report under way is its own; the next run after it
  // removes it.
  const int held = open((opus + "/Vlist.bbs.$$$").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  ASSERT_EQ(Run(getvl3, {}).exit_code, 0);
  EXPECT_EQ(board.ReadFile("OPUS/Vlist.bbs"), list);
  std::set<std::string> with_held = expected;
  with_held.insert("Vlist.bbs.$$$");
  EXPECT_EQ(NamesIn(opus), with_held);
  close(held);
  ASSERT_EQ(Run(getvl3, {}).exit_code, 0);
  EXPECT_EQ(NamesIn(opus), expected);
}

}  // namespace
