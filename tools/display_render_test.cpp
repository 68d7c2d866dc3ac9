// SPDX-License-Identifier: MIT
#include "tools/display_render.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "getmail/display_codes.h"

namespace tools {
namespace {

std::string Plain(std::string_view bytes) { return RenderDisplayFile(bytes, false).text; }
std::string Tty(std::string_view bytes) { return RenderDisplayFile(bytes, true).text; }

// The lines the report writes, built with its own codes, and what a sysop
// reads of them.
TEST(DisplayRender, EveryBoardCodeHasItsMarker) {
  using getmail::AnswerCode;
  using getmail::ColourCode;
  using getmail::kCrLf;
  using getmail::kIfNCode;
  using getmail::kNameCode;
  using getmail::ShowCode;
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"Name:     " + ColourCode(0x8A) + std::string(kNameCode) + std::string(kCrLf),
       "Name:     [name]\n"},
      {"\x0B"
       "Do you want to Read mail [Y/n]" +
           AnswerCode("Yn") + " " + std::string(kIfNCode) + ShowCode("nul") + std::string(kCrLf),
       "[cls]Do you want to Read mail [Y/n][answer Yn] [if N][show nul]\n"},
      {"Press ENTER to continue" + AnswerCode("") + std::string(kCrLf),
       "Press ENTER to continue[answer]\n"},
      {ColourCode(0x00) + ShowCode("C:\\OPUS\\MISC\\SYSMESS") + std::string(kCrLf),
       "[show C:\\OPUS\\MISC\\SYSMESS]\n"},
      {"\n\r" + ColourCode(0x83) + "More [Y,n] " + AnswerCode("YN") + "\n\r" +
           std::string(kIfNCode) + ShowCode("C:\\OPUS\\MISC\\SYSMESS") + std::string(kCrLf),
       "\nMore [Y,n] [answer YN]\n[if N][show C:\\OPUS\\MISC\\SYSMESS]\n"},
      // A show code at the very end of the file, and one left empty.
      {ShowCode("C:\\X"), "[show C:\\X]"},
      {ShowCode("") + "\r\n", "[show]\n"},
      // AVATAR commands other than colour.
      {"\x16\x02\x16\x07\x16\x08\x05\x0A\x19\xC4\x03", "[blink][clreol][goto 5,10]───"},
      {"\x0C", "[cls]"},
      // Cut-off commands at the end of the file.
      {"a\x16", "a^V"},
      {"a\x16\x01", "a^V^A"},
      {"a\x0F", "a^O"},
      {"a\x06", "a^F"},
      {"\x0FRYn", "[answer Yn]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(c.bytes), c.shown) << testing::PrintToString(c.bytes);
}

TEST(DisplayRender, LineEndsAndControlsAndCodePage) {
  EXPECT_EQ(Plain("a\r\nb\nc\rd\n\re"), "a\nb\nc\nd\ne");
  EXPECT_EQ(Plain(std::string("\x00\x01\x07\x09\x1A\x1B[2J\x7F", 10)), "^@^A^G^I^Z^[[2J^?");
  EXPECT_EQ(Plain("\x82\xC9\xCD\xBB\xE1"), "é╔═╗ß");
  EXPECT_EQ(Plain("\x19\x07\x02"), "[repeat ^G 2]");
}

TEST(DisplayRender, ShowCodesAreCollectedInFileOrder) {
  RenderedFile r = RenderDisplayFile("\x0FSA\r\nx\x0FUN\x0FSnul\r\n\x0FSC:\\B", false);
  EXPECT_EQ(r.shows, (std::vector<std::string>{"A", "nul", "C:\\B"}));
}

TEST(DisplayRender, ColoursBecomeSgrOnlyOnATerminal) {
  const std::string coloured = getmail::ColourCode(0x8A) + "Sysop";
  EXPECT_EQ(Plain(coloured), "Sysop");
  // Blink bit ignored; light green is ANSI bright green.
  EXPECT_EQ(Tty(coloured), "\x1b[0;92;40mSysop\x1b[0m");

  // PC and ANSI number blue/red and cyan/brown the other way round.
  struct Case {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x01, "\x1b[0;34;40m"}, {0x04, "\x1b[0;31;40m"}, {0x03, "\x1b[0;36;40m"},
      {0x06, "\x1b[0;33;40m"}, {0x1E, "\x1b[0;93;44m"}, {0x70, "\x1b[0;30;47m"},
      {0xCB, "\x1b[0;96;41m"}, {0xFF, "\x1b[0;97;47m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tty(getmail::ColourCode(c.attr) + "x"), std::string(c.sgr) + "x\x1b[0m")
        << int(c.attr);
}

TEST(DisplayRender, TerminalColoursStopAtLineEndsAndMarkersStayVisible) {
  // A blue background does not run on past the line end; the colour comes
  // back for the next line's text.
  EXPECT_EQ(Tty(getmail::ColourCode(0x1F) + "a\r\nb"),
            "\x1b[0;97;44ma\x1b[0m\n\x1b[0;97;44mb\x1b[0m");
  // The report writes its link lines in black on black.
  EXPECT_EQ(Tty(getmail::ColourCode(0x00) + getmail::ShowCode("C:\\X")), "[show C:\\X]");
  // A run of colour commands costs only the last one.
  EXPECT_EQ(Tty(getmail::ColourCode(0x8F) + getmail::ColourCode(0x8E) + "1"),
            "\x1b[0;93;40m1\x1b[0m");
}

// Nothing a file holds reaches the terminal as a control: the only control
// bytes out are line feeds, and on a terminal the ESCs of SGR sequences.
TEST(DisplayRender, RandomBytesRenderWithoutRawControls) {
  std::mt19937 rng(20261222);
  const std::regex sgr("\x1b\\[[0-9;]*m");
  const char favoured[] = {0x16, 0x01, 0x0F, 'R',  'S',  'U', '|',
                           0x06, 0x02, 0x19, '\r', '\n', 0x1B};
  for (int round = 0; round < 300; ++round) {
    std::string bytes(rng() % 600, '\0');
    for (char& c : bytes)
      c = rng() % 3 == 0 ? favoured[rng() % sizeof favoured] : static_cast<char>(rng() & 0xFF);
    for (bool terminal : {false, true}) {
      std::string text = RenderDisplayFile(bytes, terminal).text;
      if (terminal) text = std::regex_replace(text, sgr, "");
      for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        ASSERT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F))
            << "round " << round << " terminal " << terminal << " byte " << int(b);
      }
    }
  }
}

}  // namespace
}  // namespace tools
