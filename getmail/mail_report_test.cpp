// SPDX-License-Identifier: MIT
#include "getmail/mail_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "getmail/display_file.h"
#include "getmail/own_mail.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"

namespace getmail {
namespace {

using namespace std::string_literals;

// Distinct colours, so that every code shows which setting it came from.
#define NAME "\x16\x01\x81"
#define AREA "\x16\x01\x82"
#define MSG "\x16\x01\x83"
#define DESC "\x16\x01\x84"
#define PUNCT "\x16\x01\x85"
#define HDR "\x16\x01\x86"
#define LINK          \
  "\x16\x01\x00\x0FS" \
  "C:\\opus\\Misc\\Sysmess\r\n"s
#define PAUSE "\n\n\r" PUNCT "Press " DESC "ENTER" PUNCT " to continue\x0FR|\r\n"
#define CHAT PUNCT "\"" DESC "General chat" PUNCT "\""
#define SYSOP PUNCT "\"" DESC "Sysop" PUNCT "\""

const std::string kScreen = "Mail screen\r\n";

class MailReportTest : public ::testing::Test {
 protected:
  testboard::Board board;
  std::filesystem::path start_dir = std::filesystem::current_path();
  Settings s;
  CallerMail caller;

  void SetUp() override {
    testboard::ResetProcessState();
    s.OutputPath = "C:\\OPUS";
    s.MailFile = "C:\\OPUS\\MISC\\Ismail";
    s.NoMailFile = "C:\\OPUS\\MISC\\Nomail";
    s.LinkFile = "C:\\opus\\Misc\\Sysmess";
    s.NameColour = 0x81;
    s.AreaNoColour = 0x82;
    s.MessageNoColour = 0x83;
    s.DescriptionColour = 0x84;
    s.PunctuationColour = 0x85;
    s.HeaderColour = 0x86;
    s.TextColour = 0x87;
    board.WriteFile("OPUS/Misc/Ismail.bbs", kScreen);
    board.WriteFile("OPUS/Misc/NOMAIL.BBS", "No mail\r\n");
    board.SetDirBbs("AREA5", "General chat\r\nsecond line\r\n");
    board.SetDirBbs("AREA7", "Sysop\r\n");
    caller.AreaPaths[5] = "C:\\OPUS\\AREA5";
    caller.AreaPaths[7] = "C:\\OPUS\\AREA7";
    SetMail({{5, 12}, {5, 9999 + 15}, {7, 3}});
    dos::ClearPathCache();
  }
  void TearDown() override { std::filesystem::current_path(start_dir); }

  void SetMail(const std::vector<std::pair<uint8_t, int16_t>>& entries) {
    caller.Mail = MailRecord{};
    caller.Mail.UserNo = 1;
    caller.Mail.MsgCount = static_cast<int16_t>(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
      caller.Mail.AreaNos[k] = entries[k].first;
      caller.Mail.MsgNos[k] = entries[k].second;
    }
  }
  // DOS names ignore case: read whatever case the file was given.
  std::string Read(const std::string& dos_path) {
    dos::ClearPathCache();
    std::string host;
    if (dos::ResolvePath(dos_path, &host) != 0) return "(missing)";
    return board.ReadFile(host.substr(board.root().size() + 1));
  }
  std::string List() { return Read("C:\\OPUS\\VLIST.BBS"); }
  std::string Text() { return Read("C:\\OPUS\\MSGBASE.BBS"); }
  std::string Run(int format, bool has_mail = true) {
    s.OutputFormat = static_cast<uint8_t>(format);
    WriteReport(has_mail, s, "", &caller);
    dos::ClearPathCache();
    return List();
  }
};

TEST_F(MailReportTest, WorkedExampleFormat1) {
  EXPECT_EQ(Run(1), kScreen +
                        "\r\n"
                        "\r\n" HDR "   Area " AREA "#5" PUNCT " - " MSG "12" PUNCT ",r" MSG
                        "15"
                        "\r\n" HDR "   Area " AREA "#7" PUNCT " - " MSG "3" PAUSE +
                        LINK);
  // Format 1 reads no Dir.BBS and stays where it was.
  EXPECT_EQ(std::filesystem::current_path(), start_dir);
}

TEST_F(MailReportTest, WorkedExampleFormat2) {
  EXPECT_EQ(Run(2), kScreen +
                        "\r\n"
                        "\r\n" HDR "   Area " AREA "#5" PUNCT " - " CHAT "\r\n" HDR
                        "Message(s) - " MSG "12" PUNCT ",r" MSG
                        "15"
                        "\r\n" HDR "   Area " AREA "#7" PUNCT " - " SYSOP "\r\n" HDR
                        "Message(s) - " MSG "3" PAUSE +
                        LINK);
}

TEST_F(MailReportTest, WorkedExampleFormat3) {
  EXPECT_EQ(Run(3), kScreen +
                        "\r\n" NAME
                        "\x06\x02\r\n"
                        "\r\n" HDR "   Area " AREA "#5" PUNCT " - " CHAT "\r\n\r\n" HDR
                        "Message(s) - " MSG "12" PUNCT ",r" MSG
                        "15"
                        "\r\n" HDR "\r\n   Area " AREA "#7" PUNCT " - " SYSOP "\r\n\r\n" HDR
                        "Message(s) - " MSG
                        "3"
                        "\n\n\r" +
                        std::string(50, ' ') +
                        PUNCT "Press " DESC "ENTER" PUNCT " to continue\x0FR|\r\n" + LINK);
}

TEST_F(MailReportTest, WorkedExampleFormat4) {
  EXPECT_EQ(Run(4), kScreen +
                        "\r\nName:     " NAME "\x06\x02\r\n" HDR "Area:     " AREA "#5" PUNCT
                        " - " CHAT "\r\n" HDR "Msg(s):   " MSG "12" PUNCT ",r" MSG "15" HDR
                        "\r\nArea:     " AREA "#7" PUNCT " - " SYSOP "\r\n" HDR "Msg(s):   " MSG
                        "3" PAUSE +
                        LINK);
  EXPECT_EQ(con::ScreenRow(1).substr(0, 20), "3 Messages Waiting  ");
}

TEST_F(MailReportTest, FormatsOutsideOneToFourAreLaidOutLikeFormat1) {
  const std::string one = Run(1);
  SetMail({{5, 12}, {5, 9999 + 15}, {7, 3}});
  EXPECT_EQ(Run(0), one);
  SetMail({{5, 12}, {5, 9999 + 15}, {7, 3}});
  EXPECT_EQ(Run(9), one);
}

TEST_F(MailReportTest, AnAreaIsListedOnceAtItsFirstEntry) {
  SetMail({{5, 12}, {7, 3}, {5, 9999 + 15}, {7, 4}});
  EXPECT_EQ(Run(1), kScreen +
                        "\r\n"
                        "\r\n" HDR "   Area " AREA "#5" PUNCT " - " MSG "12" PUNCT ",r" MSG
                        "15"
                        "\r\n" HDR "   Area " AREA "#7" PUNCT " - " MSG "3" PUNCT "," MSG
                        "4" PAUSE +
                        LINK);
}

TEST_F(MailReportTest, MessageTextsAreLinkedAndFramed) {
  s.ShowMsgText = 1;
  for (int n : {12, 15, 3}) {
    testboard::Message m;
    m.to = "Joe";
    m.text = "Text of " + std::to_string(n) + "\r\n";
    board.AddMessage(n == 3 ? "AREA7" : "AREA5", n, m);
  }
  dos::ClearPathCache();
  // The texts shown are those read when the entries proved the caller's.
  caller.Name = "Joe";
  ASSERT_TRUE(KeepOwnMail(true, &caller));
  const std::string list = Run(2);
  EXPECT_TRUE(list.ends_with(SYSOP "\r\n" HDR "Message(s) - " MSG "3" PAUSE "\x16\x01\x00\x0FS"
                                   "C:\\OPUS\\MSGBASE\r\n"s +
                             LINK));

  const std::string text = Text();
  const std::string first =
      "\x0B"
      "Do you want to Read mail [Y/n]\x0FRYn| \x0FUN\x0FSnul\r\n";
  ASSERT_EQ(text.substr(0, first.size()), first);
  EXPECT_TRUE(
      text.ends_with("\n\r\x0FUN\x0FS"
                     "C:\\opus\\Misc\\Sysmess\r\n"
                     "\x0FS"
                     "C:\\opus\\Misc\\Sysmess\r\n"));
  size_t a = text.find("\n" HDR "012/003"), b = text.find("\n" HDR "015/003"),
         c = text.find("\n" HDR "003/003");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_TRUE(a < b && b < c);
  EXPECT_NE(text.find("Area:    " CHAT "\x16\x01\x87\n\n\r\nText of 15\r\n\r\n\n\r"),
            std::string::npos);
  EXPECT_NE(text.find("Area:    " SYSOP "\x16\x01\x87\n\n\r\nText of 3\r\n"), std::string::npos);
}

TEST_F(MailReportTest, WithoutPauseTheMessageLinkFollowsTheLastNumber) {
  s.ShowMsgText = 1;
  s.PauseAfterDisplay = 0;
  s.LinkFile.clear();
  const std::string list = Run(1);
  EXPECT_TRUE(list.ends_with(PUNCT " - " MSG "3"
                                   "\x16\x01\x00\x0FS"
                                   "C:\\OPUS\\MSGBASE\r\n"s));
  const std::string text = Text();
  EXPECT_TRUE(text.ends_with("\x0FSnul\r\n\x0FS\r\n"));
  EXPECT_EQ(text.find("More"), std::string::npos);  // no message files: no blocks
}

TEST_F(MailReportTest, NoMail) {
  EXPECT_EQ(Run(4, false), "No mail\r\n" PUNCT "Press " DESC "ENTER" PUNCT " to continue \x0FR|");
  EXPECT_EQ(Text(), "(missing)");
  s.PauseAfterDisplay = 0;
  board.WriteFile("OPUS/MSGBASE.BBS", "earlier caller's texts");
  dos::ClearPathCache();
  EXPECT_EQ(Run(4, false), "No mail\r\n");
  EXPECT_EQ(board.ReadFile("OPUS/MSGBASE.BBS"), "");
  EXPECT_EQ(con::ScreenRow(1).substr(0, 5), std::string(5, ' '));  // nothing on the screen
}

TEST_F(MailReportTest, FoundCallerWithoutEntries) {
  SetMail({});
  EXPECT_EQ(Run(4), kScreen + "\r\nName:     " NAME "\x06\x02\r\n" PAUSE + LINK);
  EXPECT_EQ(con::ScreenRow(1).substr(0, 20), "0 Messages Waiting  ");
}

TEST_F(MailReportTest, MissingDisplayFileStartsTheListEmpty) {
  board.WriteFile("OPUS/vlist.bbs", "old list");
  board.Remove("OPUS/Misc/Ismail.bbs");
  dos::ClearPathCache();
  EXPECT_EQ(Run(1).substr(0, 4), "\r\n\r\n");
  EXPECT_EQ(con::ScreenRow(1).substr(0, 30), "C:\\OPUS\\MISC\\Ismail Not Found ");
  board.Remove("OPUS/Misc/NOMAIL.BBS");
  dos::ClearPathCache();
  EXPECT_EQ(Run(1, false), PUNCT "Press " DESC "ENTER" PUNCT " to continue \x0FR|");
}

TEST_F(MailReportTest, DisplayFileEndingInEndMarkIsCutThere) {
  board.WriteFile("OPUS/Misc/Ismail.bbs", "Screen\r\n\x1A\x1Agarbage");
  dos::ClearPathCache();
  EXPECT_EQ(Run(1).substr(0, 12), "Screen\r\n\r\n\r\n");
}

TEST_F(MailReportTest, Descriptions) {
  // 49 characters still fit with the closing quote; beyond that the end is lost.
  board.SetDirBbs("AREA7", std::string(49, 'e') + "\r\n");
  dos::ClearPathCache();
  EXPECT_EQ(AreaDescription("C:\\OPUS\\AREA7", s),
            PUNCT "\"" DESC + std::string(49, 'e') + PUNCT "\"");
  board.SetDirBbs("AREA5", std::string(90, 'd') + "\r\n");
  board.Remove("OPUS/AREA7");  // the area's directory is gone
  dos::ClearPathCache();
  const std::string list = Run(2);
  EXPECT_NE(list.find(PUNCT " - " PUNCT "\"" DESC + std::string(53, 'd') + "\r\n"),
            std::string::npos);
  EXPECT_NE(list.find(AREA "#7" PUNCT " - \r\n"), std::string::npos);

  board.MakeDir("OPUS/AREA7");  // a directory without Dir.BBS
  dos::ClearPathCache();
  EXPECT_EQ(AreaDescription("C:\\OPUS\\AREA7", s), "");
  EXPECT_EQ(AreaDescription("", s), "");
  board.SetDirBbs("AREA7", "");
  dos::ClearPathCache();
  EXPECT_EQ(AreaDescription("C:\\OPUS\\AREA7", s), PUNCT "\"" DESC PUNCT "\"");
  EXPECT_EQ(dos::GetCurrentDir(), "C:\\OPUS\\AREA7");
}

TEST(DisplayFile, CopiesByteForByteAndReportsAMissingSource) {
  testboard::Board board;
  std::string big;
  for (int i = 0; i < 3000; ++i) big.push_back(static_cast<char>(i * 7 % 26 + 'A'));
  board.WriteFile("OPUS/SCREEN.BBS", big + "\x1A" + "after the end mark");
  board.WriteFile("OPUS/VLIST.BBS", "older and longer content than the new one");
  dos::ClearPathCache();
  {
    DisplayFile list;
    EXPECT_TRUE(list.CreateFrom("C:\\OPUS\\Screen", "C:\\OPUS\\Vlist.bbs", sites::kListAppend,
                                sites::kListCreate));
    list.Write("+");
    // Until it is complete, the file stays as it was.
    EXPECT_EQ(board.ReadFile("OPUS/VLIST.BBS"), "older and longer content than the new one");
    list.Close();
  }
  // The file of the other letter case is the one replaced.
  EXPECT_EQ(board.ReadFile("OPUS/VLIST.BBS"), big + "+");
  EXPECT_FALSE(board.Exists("OPUS/Vlist.bbs"));
  {
    DisplayFile list;
    EXPECT_FALSE(list.CreateFrom("C:\\OPUS\\Nothing", "C:\\OPUS\\Vlist.bbs", sites::kListAppend,
                                 sites::kListCreate));
    // Never put in place: the file stays as it was.
  }
  EXPECT_EQ(board.ReadFile("OPUS/VLIST.BBS"), big + "+");
  // What a shadow holds is never more than an emptied file.
  for (const auto& entry : std::filesystem::directory_iterator(board.Host("OPUS"))) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find(".bbs.") != std::string::npos) {
      EXPECT_TRUE(name.ends_with(".$$$") && std::filesystem::file_size(entry.path()) == 0) << name;
    }
  }
}

}  // namespace
}  // namespace getmail
