// SPDX-License-Identifier: MIT
// Each caller sees exactly their own mail, on boards filled the way a
// tosser fills them: name, subject and date fields hold leftovers after
// their NUL; users share their first 12 letters; areas are renumbered and
// the user file is packed after the index was built.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/testlib/board.h"

namespace {

using namespace std::string_literals;
using testboard::Board;
using testboard::Message;

// What a tosser's C string copy leaves after the NUL: bytes of an earlier
// header and a piece of an old SEEN-BY line.
const std::string kLeftovers = std::string("\0=\x08\xf3-\x9c\x7f", 7) + "SEEN-BY: 1/1 \r\n";

// A field of width bytes: the text, its NUL, leftovers up to the width.
std::string TossedField(const std::string& text, size_t width) {
  std::string f = text + kLeftovers;
  while (f.size() < width) f += "\x9c";
  f.resize(width);
  if (text.size() < width) f[text.size()] = '\0';
  return f;
}

Message Tossed(const std::string& from, const std::string& to, const std::string& subject) {
  Message m;
  m.raw_header = TossedField(from, 36) + TossedField(to, 36) + TossedField(subject, 72) +
                 TossedField("05 Mar 26  14:07:09", 20);
  m.raw_header.resize(190, '\0');
  m.text = "Text for " + to + "\r";
  return m;
}

Message Received(Message m) {
  m.raw_header[186] = 0x04;
  return m;
}

Message Plain(const std::string& to) {
  Message m;
  m.to = to;
  m.text = "Text for " + to + "\r";
  return m;
}

class WholeNamesE2E : public ::testing::Test {
 protected:
  Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());

  void SetUp() override {
    board.WriteFile("OPUS/MISC/Ismail.BBS", "MAIL\r\n");
    board.WriteFile("OPUS/MISC/Nomail.BBS", "NOMAIL\r\n");
    board.SetDirBbs("AREA1", "Netmail\r\n");
    board.SetDirBbs("AREA2", "Echo\r\n");
    board.AddArea(1, "AREA1");
    board.AddArea(2, "AREA2");
    // Message texts on, no pause; UPDATE re-examines the last caller's
    // mail; All-Users mail on.
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA4, std::string("\0", 1));
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA5, "\x01");
    testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");
    testboard::PatchBlock(vl3, ".vl3cfg", 0x708, "\x01");
  }
  int Run(const std::string& program, const std::vector<std::string>& args,
          std::string* out = nullptr) {
    auto r = testboard::RunProgram(program, args, board.Host("OPUS"), {},
                                   {{"VL3_DRIVE_C", board.root()}});
    if (out) *out = r.out;
    EXPECT_EQ(r.err, "");
    return r.exit_code;
  }
  void Format(int format) {
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA7, std::string(1, static_cast<char>(format)));
  }
  struct Report {
    std::string screen, list, text;
  };
  Report ReportFor(const std::string& last_caller_field) {
    board.SetLastUser('R', last_caller_field);
    Report r;
    EXPECT_EQ(Run(getvl3, {}, &r.screen), 0);
    r.list = board.ReadFile("OPUS/Vlist.bbs");
    r.text = board.ReadFile("OPUS/msgbase.bbs");
    return r;
  }
};

// Names of 3, 10, 11, 12, 17 and 35 characters, in the user file, the
// message headers and the last-caller record, each followed by leftovers.
TEST_F(WholeNamesE2E, LeftoversAfterTheNulAreNeverComparedNorShown) {
  const std::vector<std::string> names = {
      "Bob",          "Mary Jones",        "Peter Parks",
      "Joseph Smith", "Christopher Robin", "Alexandra Catherine Montgomery-Wise"};
  std::vector<std::pair<std::string, uint8_t>> users;
  for (const auto& n : names) users.emplace_back(TossedField(n, 36), 0x0A);
  board.SetUsers(users);
  for (size_t i = 0; i < names.size(); ++i)
    board.AddMessage("AREA1", static_cast<int>(i) + 2,
                     Tossed("Sysop", names[i], "Subject " + names[i]));
  ASSERT_EQ(Run(vl3, {"COMPILE"}), 0);
  Format(1);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const Report r = ReportFor(TossedField(names[i], 36));
    // The key as the screen shows it: 12 bytes, zeros after the NUL.
    EXPECT_EQ(r.screen.substr(0, 21),
              TossedField(names[i], 12).substr(0, names[i].size()) +
                  std::string(names[i].size() < 12 ? 12 - names[i].size() : 0, '\0') +
                  "  Found\r\n");
    EXPECT_EQ(r.screen.find("1 Messages Waiting"), 21u) << r.screen;
    EXPECT_NE(r.list.find(" - \x16\x01\x8E" + std::to_string(i + 2) +
                          "\x16\x01\x00\x0FS"
                          "C:\\OPUS\\MSGBASE\r\n"),
              std::string::npos)
        << r.list;
    const std::string from = "From:     \x16\x01\x8FSysop" + std::string(31, ' ') + "\r\n";
    const std::string subject = "Subject " + names[i];
    EXPECT_NE(r.text.find(from), std::string::npos);
    EXPECT_NE(r.text.find("Subject: \x16\x01\x8F" + subject +
                          std::string(60 - subject.size(), ' ') + "\r\n"),
              std::string::npos);
    EXPECT_NE(r.text.find("Text for " + names[i]), std::string::npos)
        << "the old SEEN-BY blanks nothing";
    for (const char* leftover : {"\xf3", "\x9c", "SEEN-BY"})
      EXPECT_EQ(r.text.find(leftover), std::string::npos) << leftover;
  }

  // New mail for everyone; each caller in turn has read the first.
  for (size_t i = 0; i < names.size(); ++i) {
    board.AddMessage("AREA2", static_cast<int>(i) + 2, Tossed("Sysop", names[i], "Again"));
    board.AddMessage("AREA1", static_cast<int>(i) + 2,
                     Received(Tossed("Sysop", names[i], "Subject " + names[i])));
  }
  ASSERT_EQ(Run(vl3, {"UPDATE"}), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string n = std::to_string(i + 2);
    board.SetLastUser('R', TossedField(names[i], 36));
    ASSERT_EQ(Run(vl3, {"UPDATE"}), 0);
    const Report r = ReportFor(TossedField(names[i], 36));
    EXPECT_NE(r.screen.find("1 Messages Waiting"), std::string::npos) << r.screen;
    EXPECT_NE(r.list.find("#2\x16\x01\x8B - \x16\x01\x8E" + n + "\x16\x01\x00"), std::string::npos)
        << r.list;
    EXPECT_EQ(r.list.find("#1"), std::string::npos) << "received mail is dropped";
  }
}

// "Christopher Robin" and "Christopher Lee" share the key "Christopher ";
// "Christopher Robinson" is no user of the board.  Each caller's files
// are byte for byte those of a board where the other two had no mail.
TEST_F(WholeNamesE2E, UsersWhoShareTheirFirstTwelveLettersEachSeeTheirOwn) {
  const std::string robin = "Christopher Robin", lee = "Christopher Lee",
                    robinson = "Christopher Robinson";
  const auto fill = [&](const std::string& keep) {
    // Addressees other than keep become a name nobody has.
    const auto to = [&](const std::string& n) {
      return keep.empty() || n == keep ? n : "Somebody Else";
    };
    board.AddMessage("AREA1", 1, Plain(to(lee)));
    board.AddMessage("AREA1", 2, Plain(to(robinson)));
    board.AddMessage("AREA1", 3, Plain(to(robin)));
    board.AddMessage("AREA2", 1, Plain("All-Users"));
    board.AddMessage("AREA2", 2, Plain(to(robin)));
    board.AddMessage("AREA2", 3, Plain(to(lee)));
  };
  for (const std::string& caller : {robin, lee}) {
    for (int format = 1; format <= 4; ++format) {
      SCOPED_TRACE(caller + " in format " + std::to_string(format));
      Format(format);
      board.SetUsers({{robin, 0x0A}, {lee, 0x0A}});
      fill("");
      ASSERT_EQ(Run(vl3, {"COMPILE"}), 0);
      const Report shared = ReportFor(caller);

      board.SetUsers({{caller, 0x0A}});
      fill(caller);
      ASSERT_EQ(Run(vl3, {"COMPILE"}), 0);
      const Report alone = ReportFor(caller);
      EXPECT_EQ(shared.list, alone.list);
      EXPECT_EQ(shared.text, alone.text);
      EXPECT_EQ(shared.screen, alone.screen);
      EXPECT_NE(shared.text.find("Text for " + caller), std::string::npos);
      EXPECT_NE(shared.text.find("Text for All-Users"), std::string::npos);
      for (const std::string& other : {robin, lee, robinson}) {
        if (other == caller) continue;
        EXPECT_EQ(shared.text.find("Text for " + other + "\n"), std::string::npos) << other;
      }
    }
  }
  // Robinson himself, were he to call, is nobody here.
  board.SetUsers({{robin, 0x0A}, {lee, 0x0A}});
  fill("");
  ASSERT_EQ(Run(vl3, {"COMPILE"}), 0);
  const Report r = ReportFor(robinson);
  EXPECT_EQ(r.text.find("Text for Christopher"), std::string::npos);
  EXPECT_NE(r.text.find("Text for All-Users"), std::string::npos);
}

// Only the whole addressee "All-Users" is everyone's: users whose names
// begin so have their mail to themselves, and a message to All-Users with
// leftovers after its NUL is still everyone's.
TEST_F(WholeNamesE2E, NamesThatBeginWithAllUsersAreUsersLikeAnyOther) {
  const std::vector<std::string> names = {"All-Users Fan", "All-Users ", "All-UsersX", "Ann"};
  // The text names the addressee between marks (a line's trailing blank
  // is not kept).
  const auto letter = [](const std::string& to) { return "Letter to <" + to + ">"; };
  std::vector<std::pair<std::string, uint8_t>> users;
  for (const std::string& n : names) users.emplace_back(n, 0x0A);
  board.SetUsers(users);
  for (size_t i = 0; i < names.size(); ++i) {
    Message m = Plain(names[i]);
    m.text = letter(names[i]) + "\r";
    board.AddMessage("AREA1", static_cast<int>(i) + 1, m);
  }
  Message news = Tossed("Sysop", "All-Users", "News");
  news.text = letter("All-Users") + "\r";
  board.AddMessage("AREA2", 1, news);
  ASSERT_EQ(Run(vl3, {"COMPILE"}), 0);
  Format(1);
  for (const std::string& caller : names) {
    SCOPED_TRACE("[" + caller + "]");
    const Report r = ReportFor(caller);
    EXPECT_NE(r.screen.find("2 Messages Waiting"), std::string::npos) << r.screen;
    EXPECT_NE(r.text.find(letter(caller)), std::string::npos) << r.text;
    EXPECT_NE(r.text.find(letter("All-Users")), std::string::npos) << r.text;
    for (const std::string& other : names) {
      if (other == caller) continue;
      EXPECT_EQ(r.text.find(letter(other)), std::string::npos) << other;
    }
  }
}

// The sysop renumbers an area after COMPILE: a number of the caller's may
// now name another person's message, and an entry may name no file.
TEST_F(WholeNamesE2E, AnEntryWhoseFileNowHoldsAnotherMessageIsNotShown) {
  board.SetUsers({{"Jane Doe", 0x0A}, {"Fred Bloggs", 0x0A}});
  board.AddMessage("AREA1", 2, Plain("Jane Doe"));
  board.AddMessage("AREA1", 3, Plain("Jane Doe"));
  board.AddMessage("AREA1", 4, Plain("Jane Doe"));
  board.AddMessage("AREA1", 5, Plain("Fred Bloggs"));
  ASSERT_EQ(Run(vl3, {"COMPILE"}), 0);
  // Renumbered: 3 and 4 are gone, Fred's 5 is now 3.
  board.Remove("OPUS/AREA1/4.MSG");
  board.Remove("OPUS/AREA1/5.MSG");
  board.AddMessage("AREA1", 3, Plain("Fred Bloggs"));
  Format(1);
  const Report r = ReportFor("Jane Doe");
  EXPECT_EQ(
      r.screen,
      "Jane Doe\0\0\0\0  Found\r\n1 Messages Waiting \r\n\r\x1B[KReading C:\\OPUS\\AREA1\\2.MSG\r\n"s);
  EXPECT_NE(r.list.find("#1\x16\x01\x8B - \x16\x01\x8E"
                        "2\x16\x01\x00"),
            std::string::npos)
      << r.list;
  EXPECT_NE(r.text.find("002/001"), std::string::npos);
  EXPECT_EQ(r.text.find("Fred"), std::string::npos);

  // Nothing of hers left at all: the no-mail report.
  board.Remove("OPUS/AREA1/2.MSG");
  const Report none = ReportFor("Jane Doe");
  EXPECT_EQ(none.list, "NOMAIL\r\n");
  EXPECT_EQ(none.screen.find("Messages Waiting"), std::string::npos);
}

// Bob is purged and the user file packed: Cid now has Bob's UserNo.
TEST_F(WholeNamesE2E, PackedUserFileGivesNobodyAPurgedUsersMail) {
  board.SetUsers({{"Ann", 0x0A}, {"Bob", 0x0A}, {"Cid", 0x0A}});
  board.AddMessage("AREA1", 1, Plain("Ann"));
  board.AddMessage("AREA1", 2, Plain("Bob"));
  board.AddMessage("AREA1", 3, Plain("Cid"));
  ASSERT_EQ(Run(vl3, {"COMPILE"}), 0);
  board.SetUsers({{"Ann", 0x0A}, {"Cid", 0x0A}});
  board.AddMessage("AREA2", 1, Plain("Cid"));
  board.SetLastUser('R', "Ann");
  std::string screen;
  ASSERT_EQ(Run(vl3, {"UPDATE"}, &screen), 0);
  EXPECT_NE(screen.find("User-File has changed - Compiling all areas"), std::string::npos)
      << screen;
  // The user index names every record's owner by the right key.
  const std::string index = board.ReadFile("OPUS/VL3_USER.BBS");
  ASSERT_EQ(index.size(), 2u * 17);
  EXPECT_EQ(index.substr(0, 2) + index.substr(5, 12), std::string("\x01\x00"
                                                                  "Ann\0\0\0\0\0\0\0\0\0",
                                                                  14));
  EXPECT_EQ(index.substr(17, 2) + index.substr(22, 12), std::string("\x02\x00"
                                                                    "Cid\0\0\0\0\0\0\0\0\0",
                                                                    14));
  Format(1);
  EXPECT_NE(ReportFor("Ann").list.find("#1\x16\x01\x8B - \x16\x01\x8E"
                                       "1\x16\x01\x00"),
            std::string::npos);
  const Report cid = ReportFor("Cid");
  EXPECT_NE(cid.screen.find("2 Messages Waiting"), std::string::npos) << cid.screen;
  EXPECT_NE(cid.list.find("#1\x16\x01\x8B - \x16\x01\x8E"
                          "3\r\n"),
            std::string::npos)
      << cid.list;
  EXPECT_EQ(cid.text.find("Text for Bob"), std::string::npos);
  EXPECT_EQ(ReportFor("Bob").list, "NOMAIL\r\n");
}

}  // namespace
