// SPDX-License-Identifier: MIT
#include "getmail/message_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/terminal/console.h"
#include "tests/testlib/board.h"

namespace getmail {
namespace {

using testboard::Message;

Settings TestSettings() {
  Settings s;
  s.LinkFile = "C:\\opus\\Misc\\Sysmess";
  return s;  // Header 0x8B, AreaNo 0x8F, Text 0x83
}

MessageBlock BlockOf(const std::string& file_bytes) {
  MessageBlock b;
  b.fill(' ');
  std::copy_n(file_bytes.begin(), std::min(file_bytes.size(), b.size()), b.begin());
  return b;
}

MessageBlock BlockOf(const Message& m) { return BlockOf(testboard::MessageBytes(m)); }

// The text part of an entry: between the header and the closing CR LF and prompt.
std::string ShownText(const Message& m) {
  const std::string e = MessageEntry(BlockOf(m), 1, 1, "", TestSettings());
  const std::string head_end = "\x16\x01\x83\n\n\r\n";
  const std::string tail = "\r\n\n\r\x16\x01\x83More [Y,n] ";
  size_t start = e.find(head_end);
  size_t stop = e.rfind(tail);
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(stop, std::string::npos);
  start += head_end.size();
  return e.substr(start, stop - start);
}

TEST(MessageReader, ThreeCharacterNumbers) {
  const std::pair<int, const char*> cases[] = {
      {0, "000"},    {7, "007"},    {42, "042"},    {999, "999"},
      {1000, "100"}, {1234, "123"}, {12345, "123"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(ThreeCharNumber(n), want) << n;
}

TEST(MessageReader, WholeEntryForMessageSevenOfTwelve) {
  Message m;
  m.from = "Joe Sender";
  m.subject = "Lunch";
  m.date = "05 Mar 26  14:07:09";
  m.text = "Hello there.\r\nBye\r\n";
  const std::string desc = "\x16\x01\x8B\"\x16\x01\x8FGeneral chat\x16\x01\x8B\"";
  const std::string from = "Joe Sender" + std::string(26, ' ');
  const std::string subject = "Lunch" + std::string(55, ' ');
  const std::string want =
      "\n\x16\x01\x8B"
      "007/012    05 Mar 26      14:07:09\r\n"
      "\x16\x01\x8B"
      "From:     \x16\x01\x8F" +
      from +
      "\r\n"
      "\x16\x01\x8B"
      "Subject: \x16\x01\x8F" +
      subject +
      "\r\n"
      "\x16\x01\x8B"
      "Area:    " +
      desc +
      "\x16\x01\x83\n\n\r\n"
      "Hello there.\r\nBye\r\n"
      "\r\n"
      "\n\r\x16\x01\x83More [Y,n] \x0FRYN|\n\r\x0FUN\x0FS"
      "C:\\opus\\Misc\\Sysmess\r\n";
  EXPECT_EQ(MessageEntry(BlockOf(m), 7, 12, desc, TestSettings()), want);
}

// Header fields end at their NUL; what a tosser left after it is not
// shown and, zeroed, cannot reach the cleaning pass (an old SEEN-BY after
// the subject's NUL would blank the text).  A one-line field shows CR, LF
// and TAB as blanks, so a subject cannot forge a line under the header.
TEST(MessageReader, HeaderFieldsAreOneLineEachAndEndAtTheirNul) {
  Message m;
  m.raw_header =
      testboard::NameField(std::string("Joe\0\xf3junk", 9), 36) + testboard::NameField("Ann", 36) +
      testboard::NameField(std::string("Hi\r\nFrom:     Sysop\tX\0SEEN-BY: 1/1", 34), 72) +
      testboard::NameField(std::string("05 Mar 26\0\x9c\x9c\x9c\x9c\x9c\x9c\x9c\x9c\x9c\x9c", 20),
                           20);
  m.text = "Hello there.\r";
  const std::string e = MessageEntry(BlockOf(m), 1, 1, "", TestSettings());
  EXPECT_NE(e.find("001/001    05 Mar 26" + std::string(4 + 10, ' ') + "\r\n"), std::string::npos)
      << e;
  EXPECT_NE(e.find("From:     \x16\x01\x8FJoe" + std::string(33, ' ') + "\r\n"), std::string::npos)
      << e;
  const std::string subject = "Hi  From:     Sysop X";
  EXPECT_NE(
      e.find("Subject: \x16\x01\x8F" + subject + std::string(60 - subject.size(), ' ') + "\r\n"),
      std::string::npos)
      << e;
  EXPECT_NE(e.find("Hello there."), std::string::npos);
  for (const char* leftover : {"junk", "SEEN", "\xf3", "\x9c"})
    EXPECT_EQ(e.find(leftover), std::string::npos) << leftover;
}

struct TextCase {
  const char* what;
  std::string text;
  std::string shown;
};

TEST(MessageReader, CleaningPassAndEndOfText) {
  const TextCase cases[] = {
      {"CR LF lines stay", "Hi\r\nthere\r\n", "Hi\r\nthere\r\n"},
      {"lone CR between non-blanks", "one\rtwo", "one\ntwo"},
      {"lone CR before a blank", "one\r two", "one\r\ntwo"},
      {"lone CR after a blank", "one \rtwo", "one\n\rtwo"},
      {"lone CR before the NUL", "one\r", "one\n"},
      {"kludge keeps the blank and address", "\x01MSGID: 1:2/3 abc\r\nHello",
       "        1:2/3 abc\r\nHello"},
      {"kludge reaches 76 bytes at most", "\x01" + std::string(99, 'A'),
       std::string(76, ' ') + std::string(24, 'A')},
      {"soft line break",
       "a\x8D"
       "b",
       "a\nb"},
      {"NUL and 0x1A become blanks",
       std::string("a\0b\x1A"
                   "c",
                   5),
       "a b c"},
      {"two line feeds", "a\n\nb", "a \nb"},
      {"SEEN-BY and after", "Hi\r\nSEEN-BY: 1/1 2/2\r\n\x01PATH: 1/1\r\n", "Hi\r\n"},
      {"lower case seen stays", "seen it\r\n", "seen it\r\n"},
      {"cut before the last SEE", "I SEE you, SEE me\r\nbye", "I SEE you, "},
      {"SEE at the very start", "SEE", ""},
      {"blank text", "", ""},
      {"only blanks", "     \x00", ""},
      {"controls become blanks, TAB stays",
       "a\x0FSfile\x1B[2J\x16\x07"
       "b\tc\x0C",
       "a Sfile [2J  b\tc "},
  };
  for (const auto& c : cases) {
    Message m;
    m.text = c.text;
    EXPECT_EQ(ShownText(m), c.shown) << c.what;
  }
}

// The cleaning pass and the end of the text as the board's reader takes
// them, every step at every position in turn, with no shortcut: the
// reader's own pass must leave every block as this one does.
MessageBlock CleanedStepByStep(MessageBlock b) {
  const long last = static_cast<long>(kBlockSize);
  auto at = [&](long p) -> int { return p >= 1 && p <= last ? b[size_t(p - 1)] : -1; };
  auto set = [&](long p, uint8_t v) {
    if (p >= 1 && p <= last) b[size_t(p - 1)] = v;
  };
  for (long p = 1; p <= last; ++p) {
    if (at(p) == 0x01)
      for (long q = p; q <= p + 75 && at(q) != ' ' && at(q) != -1; ++q) set(q, ' ');
    else if (at(p) == 0x8D)
      set(p, '\n');
    else if (at(p) == 0x00 || at(p) == 0x1A)
      set(p, ' ');
    if (at(p) == '\n' && at(p + 1) == '\n') set(p, ' ');
    if (at(p) == '\r' && at(p - 1) != '\n' && at(p + 1) != '\n') {
      const int before = at(p - 1), after = at(p + 1);
      set(after == ' ' ? p + 1 : before == ' ' ? p - 1 : p, '\n');
    }
    if (at(p) == 'S' && at(p + 1) == 'E' && at(p + 2) == 'E' && at(p + 3) == 'N')
      for (long q = p; q <= last; ++q) set(q, ' ');
  }
  return b;
}

int TextEndStepByStep(const MessageBlock& b) {
  auto at = [&](long p) -> int { return p >= 1 && p <= long(kBlockSize) ? b[size_t(p - 1)] : -1; };
  long end = kTextStart - 1;
  for (long p = kTextStart; p <= long(kBlockSize); ++p)
    if (at(p) != ' ') end = p;
  const long last = end;
  for (long q = kTextStart; q <= last; ++q)
    if (at(q) == 'S' && at(q + 1) == 'E' && at(q + 2) == 'E') end = q - 1;
  return int(end);
}

TEST(MessageReader, CleaningPassLeavesEveryBlockAsTheStepsInTurnDo) {
  // Blocks of the bytes the steps look at, in runs and mixed with text.
  const std::string alphabet = std::string("\x01\x8D\x00\x1A\n\r SENab", 12);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 3000; ++round) {
    MessageBlock block;
    const uint32_t density = 1 + next() % 8;  // one byte in so many is plain text
    for (auto& c : block)
      c = next() % density == 0 ? static_cast<uint8_t>('a' + next() % 26)
                                : static_cast<uint8_t>(alphabet[next() % alphabet.size()]);
    if (round % 3 == 0) std::fill(block.begin() + next() % kBlockSize, block.end(), ' ');
    const MessageBlock want = CleanedStepByStep(block);
    MessageBlock got = block;
    CleanBlock(&got);
    ASSERT_EQ(got, want) << "round " << round;
    ASSERT_EQ(TextEnd(got), TextEndStepByStep(want)) << "round " << round;
  }
}

TEST(MessageReader, HeaderBytesTakePartInTheCleaningPass) {
  Message seen;
  seen.subject = "SEEN it";
  seen.text = "Some text\r\n";
  EXPECT_EQ(ShownText(seen), "");
  EXPECT_NE(MessageEntry(BlockOf(seen), 1, 1, "", TestSettings()).find("SEEN it"),
            std::string::npos);

  Message attr;
  attr.attribute = 0x0001;  // the byte 0x01 at offset 186
  attr.text = "Hello there.\r";
  EXPECT_EQ(ShownText(attr), "      there.\n");
}

TEST(MessageReader, HeaderFieldsAreInert) {
  Message m;
  m.from = "Evil\x0FSC:\\X\x1B[2J";
  m.subject = "Hi\x16\x01\x07";
  m.date = "05 Mar 26\x0F 14:07:09";
  const std::string e = MessageEntry(BlockOf(m), 1, 1, "", TestSettings());
  EXPECT_NE(e.find("\x16\x01\x8F"
                   "Evil SC:\\X [2J" +
                   std::string(22, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_NE(e.find("\x16\x01\x8FHi   " + std::string(55, ' ') + "\r\n"), std::string::npos);
  EXPECT_NE(e.find("001/001    05 Mar 26      14:07:09\r\n"), std::string::npos);
  // Only the codes the entry itself writes remain.
  std::string codes;
  for (char c : e)
    if (static_cast<uint8_t>(c) < 0x20 && c != '\r' && c != '\n') codes += c;
  std::string want;
  for (int i = 0; i < 8; ++i) want += "\x16\x01";
  EXPECT_EQ(codes, want + "\x0F\x0F\x0F");
}

TEST(MessageReader, ShortFileIsBlankBeyondItsEnd) {
  const std::string e = MessageEntry(BlockOf(std::string("Bob")), 3, 4, "", TestSettings());
  EXPECT_NE(e.find("003/004" + std::string(4 + 10 + 3 + 10, ' ') + "\r\n"), std::string::npos);
  EXPECT_NE(e.find("From:     \x16\x01\x8F"
                   "Bob" +
                   std::string(33, ' ') + "\r\n"),
            std::string::npos);
}

class ReadMessageTest : public ::testing::Test {
 protected:
  testboard::Board board;
  void SetUp() override { con::ResetForTest(); }
};

TEST_F(ReadMessageTest, ReadsTheFirst2048BytesOfTheRealNumber) {
  Message m;
  m.text = std::string(3000, 'x');
  board.AddMessage("MAIL", 15, m);
  MessageBlock block;
  size_t got = 0;
  ASSERT_TRUE(LoadMessageBlock("C:\\OPUS\\MAIL", 9999 + 15, kBlockSize, &block, &got));
  EXPECT_EQ(got, kBlockSize);
  std::string out_path = board.Host("OPUS/out.bbs");
  DisplayFile out;
  out.Create(out_path, sites::kTextCreate);
  WriteMessage("C:\\OPUS\\MAIL", 9999 + 15, block, 20, "", TestSettings(), &out);
  out.Close();
  const std::string e = board.ReadFile("OPUS/out.bbs");
  EXPECT_EQ(e.find("\n\x16\x01\x8B"
                   "015/020"),
            0u);
  EXPECT_NE(e.find("\n\r\n" + std::string(1858, 'x') + "\r\n\n\r"), std::string::npos);
  EXPECT_EQ(e.find(std::string(1859, 'x')), std::string::npos);
  EXPECT_EQ(con::ScreenRow(1).find("\x1B[KReading C:\\OPUS\\MAIL\\15.MSG"), 0u);
}

TEST_F(ReadMessageTest, LoadsOnlyWhatWasAskedAndFindsNoMissingFile) {
  board.AddMessage("MAIL", 2, Message{});
  MessageBlock block;
  size_t got = 0;
  ASSERT_TRUE(LoadMessageBlock("C:\\OPUS\\MAIL", 2, 190, &block, &got));
  EXPECT_EQ(got, 190u);
  EXPECT_EQ(block[190], ' ');
  EXPECT_FALSE(LoadMessageBlock("C:\\OPUS\\MAIL", 3, kBlockSize, &block, &got));
  EXPECT_EQ(got, 0u);
  // An area without a directory finds nothing, not C:\4.MSG.
  board.WriteFile("4.MSG", testboard::MessageBytes(Message{}));
  const auto start = std::filesystem::current_path();
  std::filesystem::current_path(board.Host("OPUS"));
  EXPECT_FALSE(LoadMessageBlock("", 4, kBlockSize, &block, &got));
  std::filesystem::current_path(start);
  EXPECT_EQ(con::ScreenText().find("Reading"), std::string::npos);
}

}  // namespace
}  // namespace getmail
