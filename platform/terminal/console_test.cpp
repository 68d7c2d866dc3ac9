// SPDX-License-Identifier: MIT
#include "platform/terminal/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/runtime.h"
#include "platform/terminal/cp437.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"
#include "tests/testlib/terminal_replay.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  testboard::FreshProcess fresh_;
};

// The cells of a window row as text, trailing blanks dropped.
std::string WindowRowText(int row) {
  int left = con::WindowLeft();
  int width = con::WindowRight() - left + 1;
  std::string s = con::ScreenRow(con::WindowTop() + row - 1).substr(left - 1, width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t CountOf(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', start)) {
    lines.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  EXPECT_EQ(start, s.size()) << "text after the last line feed";
  return lines;
}

size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

struct OutputCase {
  const char* name;
  int left, top, right, bottom;
  std::string bytes;
  std::vector<std::string> rows;  // window rows from the first, as WindowRowText
  int column, row;                // cursor afterwards, window-relative
};

TEST_F(ConsoleTest, OutputControlsWrapAndScrollInsideTheWindow) {
  const OutputCase cases[] = {
      {"text advances", 1, 1, 80, 25, "AB", {"AB"}, 3, 1},
      {"8 steps left", 1, 1, 80, 25, "AB\bC", {"AC"}, 3, 1},
      {"8 stops at the window's left edge", 10, 5, 20, 8, "\b\bX", {"X"}, 2, 1},
      {"13 goes to the window's left edge", 10, 5, 20, 8, "ABC\rX", {"XBC"}, 2, 1},
      {"10 goes down only", 10, 5, 20, 8, "AB\nC", {"AB", "  C"}, 4, 2},
      {"7 beeps in place", 1, 1, 80, 25, "A\aB", {"AB"}, 3, 1},
      {"other control bytes are glyphs",
       1,
       1,
       80,
       25,
       std::string("\0\x1b\x1a\t\x0c\x7f", 6),
       {std::string("\0\x1b\x1a\t\x0c\x7f", 6)},
       7,
       1},
      {"wrap at the right edge", 3, 2, 7, 4, "ABCDEFG", {"ABCDE", "FG"}, 3, 2},
      {"writing the last cell wraps at once", 3, 2, 7, 4, "ABCDE", {"ABCDE"}, 1, 2},
      {"wrap on the bottom row scrolls", 1, 1, 3, 2, "ABCDEFG", {"DEF", "G"}, 2, 2},
      {"10 on the bottom row scrolls", 5, 5, 9, 6, "A\nB\nC", {" B", "  C"}, 4, 2},
      {"one-row window scrolls on wrap", 5, 19, 9, 19, "ABCDEFG", {"FG"}, 3, 1},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    con::ResetForTest();
    con::SetWindow(c.left, c.top, c.right, c.bottom);
    con::Write(c.bytes);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(WindowRowText(static_cast<int>(i) + 1), c.rows[i]);
    EXPECT_EQ(con::CursorColumn(), c.column);
    EXPECT_EQ(con::CursorRow(), c.row);
  }
}

TEST_F(ConsoleTest, ScrollingMovesOnlyTheWindowAndFillsInTheCurrentAttribute) {
  for (int r = 1; r <= 20; ++r) {
    con::MoveCursor(1, r);
    con::Write(std::string(80, static_cast<char>('a' + r % 26)));
  }
  con::SetWindow(10, 5, 20, 7);
  con::SetTextAttr(0x1E);
  con::MoveCursor(1, 3);
  con::Write("\n");
  EXPECT_EQ(con::CellChar(10, 5), 'a' + 6);  // row 6 moved up
  EXPECT_EQ(con::CellChar(10, 6), 'a' + 7);
  EXPECT_EQ(con::CellChar(10, 7), ' ');
  EXPECT_EQ(con::CellAttr(20, 7), 0x1E);
  // Outside the window nothing moved.
  EXPECT_EQ(con::CellChar(9, 5), 'a' + 5);
  EXPECT_EQ(con::CellChar(21, 7), 'a' + 7);
  EXPECT_EQ(con::CellChar(10, 4), 'a' + 4);
  EXPECT_EQ(con::CellChar(10, 8), 'a' + 8);
  EXPECT_EQ(con::CellAttr(10, 8), 7);
}

TEST_F(ConsoleTest, ForegroundAndBackgroundKeepTheRestOfTheAttribute) {
  struct Case {
    uint8_t start;
    bool foreground;
    int colour;
    uint8_t expected;
  };
  const Case cases[] = {
      {0x17, true, 14, 0x1E}, {0x17, true, 20, 0x94},  // above 15: and 15, plus blink
      {0x17, true, 31, 0x9F}, {0x9E, true, 3, 0x13},   // a plain colour clears blink
      {0x0F, false, 9, 0x1F}, {0x8E, false, 4, 0xCE},  // background: and 7, keeps blink
      {0x4F, false, 0, 0x0F}, {0x00, true, 0x8C, 0x8C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << int(c.start) << " colour " << c.colour);
    con::SetTextAttr(c.start);
    if (c.foreground) {
      con::SetForeground(c.colour);
    } else {
      con::SetBackground(c.colour);
    }
    EXPECT_EQ(con::TextAttr(), c.expected);
  }
  con::ResetForTest();
  EXPECT_EQ(con::TextAttr(), 7);
  con::SetTextAttr(0x4E);
  con::Write("X");
  EXPECT_EQ(con::CellAttr(1, 1), 0x4E);
}

TEST_F(ConsoleTest, ClearingUsesTheCurrentAttributeAndStaysInTheWindow) {
  con::Write(std::string(80 * 3, '#'));
  con::SetWindow(11, 2, 20, 3);
  con::SetTextAttr(0x20);
  con::MoveCursor(4, 2);
  con::ClearToLineEnd();
  EXPECT_EQ(con::CursorColumn(), 4);
  EXPECT_EQ(con::CursorRow(), 2);
  EXPECT_EQ(con::ScreenRow(3).substr(8, 16), "#####       ####");
  EXPECT_EQ(con::CellAttr(20, 3), 0x20);
  EXPECT_EQ(con::CellAttr(21, 3), 7);

  con::MoveCursor(5, 2);
  con::ClearWindow();
  EXPECT_EQ(con::CursorColumn(), 1);
  EXPECT_EQ(con::CursorRow(), 1);
  EXPECT_EQ(con::ScreenRow(2).substr(8, 14), "##          ##");
  EXPECT_EQ(con::CellAttr(11, 2), 0x20);
  EXPECT_EQ(con::ScreenRow(1), std::string(80, '#'));
}

TEST_F(ConsoleTest, MovesOutsideTheWindowAreIgnored) {
  con::SetWindow(21, 11, 30, 15);
  EXPECT_EQ(con::ScreenCursorColumn(), 21);
  EXPECT_EQ(con::ScreenCursorRow(), 11);
  con::MoveCursor(3, 2);
  const int bad[][2] = {{0, 1}, {1, 0}, {11, 1}, {1, 6}, {-1, -1}};
  for (const auto& p : bad) {
    con::MoveCursor(p[0], p[1]);
    EXPECT_EQ(con::CursorColumn(), 3);
    EXPECT_EQ(con::CursorRow(), 2);
  }
  con::MoveCursor(10, 5);
  EXPECT_EQ(con::ScreenCursorColumn(), 30);
  EXPECT_EQ(con::ScreenCursorRow(), 15);
  // An impossible window is no window change.
  con::SetWindow(30, 1, 20, 5);
  con::SetWindow(1, 1, 81, 25);
  EXPECT_EQ(con::WindowLeft(), 21);
  EXPECT_EQ(con::WindowBottom(), 15);
}

TEST_F(ConsoleTest, IntegersAreRightAlignedAndLinesEndInCrLf) {
  con::WriteInt(42, 5);
  con::WriteInt(-7);
  con::WriteInt(123456, 3);
  con::WriteLine("|");
  con::WriteLine();
  con::Write("x");
  EXPECT_EQ(WindowRowText(1), "   42-7123456|");
  EXPECT_EQ(WindowRowText(2), "");
  EXPECT_EQ(WindowRowText(3), "x");
}

TEST_F(ConsoleTest, ProgressResetOnTheScreenShowsTheEscapeAsAGlyph) {
  con::Write("12345");
  con::WriteProgressReset();
  EXPECT_EQ(WindowRowText(1), "\x1b[K45");
  EXPECT_EQ(con::CursorColumn(), 4);
}

TEST_F(ConsoleTest, TonesAndBellsAreCounted) {
  con::StartTone(455);
  con::Pause(1);
  con::StopTone();
  con::Write("\a\a");
  EXPECT_EQ(con::BeepCount(), 3);
  EXPECT_EQ(Lines(con::ScreenDump()).back(), "beeps 3");
}

TEST_F(ConsoleTest, BreakIsSeenAtTheNextOutputAndPrintsCaretC) {
  con::Write("ab");
  rt::RequestBreak();
  try {
    con::Write("cd");
    FAIL() << "output went on after a break";
  } catch (const rt::ProgramEnd& end) {
    EXPECT_EQ(end.code, 255);
  }
  EXPECT_EQ(WindowRowText(1), "ab^C");
  EXPECT_EQ(con::CursorRow(), 2);
}

TEST_F(ConsoleTest, RunTimeErrorTextLandsOnTheScreenAtTheCursor) {
  EXPECT_EQ(rt::RunProgram([] {
              con::Write("Scanning ");
              rt::RunError(2, 0x9F0);
            }),
            2);
  EXPECT_EQ(WindowRowText(1).substr(0, 23), "Scanning Runtime error ");
}

TEST_F(ConsoleTest, DumpHoldsGlyphsAttributesCursorAndBeeps) {
  con::SetTextAttr(0x1F);
  con::Write(std::string("\xb3\xdb\0", 3));
  con::SetWindow(1, 25, 80, 25);
  con::SetTextAttr(0xCE);
  con::Write(std::string(79, '-'));
  con::Write("\a");
  std::vector<std::string> lines = Lines(con::ScreenDump());
  ASSERT_EQ(lines.size(), 52u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(CodePoints(lines[r]), 80u) << "row " << r + 1;
  EXPECT_EQ(lines[0].substr(0, 8), "│█  ");
  EXPECT_EQ(lines[24], std::string(79, '-') + " ");
  for (int r = 25; r < 50; ++r) {
    EXPECT_EQ(lines[r].size(), 160u);
    EXPECT_EQ(lines[r].find_first_not_of("0123456789ABCDEF"), std::string::npos);
  }
  EXPECT_EQ(lines[25].substr(0, 8), "1F1F1F07");
  EXPECT_EQ(lines[49].substr(156), "CE07");
  EXPECT_EQ(lines[50], "cursor 80 25");
  EXPECT_EQ(lines[51], "beeps 1");
}

TEST_F(ConsoleTest, ScreenTextDropsTrailingBlanksAndEmptyRows) {
  EXPECT_EQ(con::ScreenText(), "");
  con::MoveCursor(3, 2);
  con::Write(std::string("\xc9\xcd  \0", 5));
  con::MoveCursor(1, 4);
  con::Write("x");
  EXPECT_EQ(con::ScreenText(), "\n  ╔═\n\nx\n");
}

TEST_F(ConsoleTest, StreamModeWritesRawBytesOffATerminal) {
  con::StartCaptureForTest(con::Mode::kStream);
  con::Write(std::string("A\x01\xb3\x1b\0", 5));
  con::WriteLine(" ok");
  con::WriteProgressReset();
  con::WriteInt(12, 4);
  EXPECT_EQ(con::CapturedForTest(), std::string("A\x01\xb3\x1b\0 ok\r\n\r\x1b[K  12", 18));
  EXPECT_EQ(con::ScreenText(), "");  // the screen is not written
}

TEST_F(ConsoleTest, StreamModeShowsGlyphsOnATerminal) {
  con::StartCaptureForTest(con::Mode::kStream, true);
  con::Write(std::string("A\x01\xb3\x1b\0\a\b\r\n", 9));
  con::WriteProgressReset();
  EXPECT_EQ(con::CapturedForTest(), "A☺│← \a\b\r\n\r\x1b[K");
}

TEST_F(ConsoleTest, TerminalDrawingUsesPcColoursInAnsiOrder) {
  con::StartCaptureForTest(con::Mode::kScreen, true);
  con::SetTextAttr(0x1E);  // yellow on blue
  con::Write("A");
  con::SetTextAttr(0xC1);  // blue on red, blinking
  con::Write("\x01");
  con::Refresh();
  const std::string out = con::CapturedForTest();
  testboard::TerminalReplay terminal;
  terminal.Play(out);
  const testboard::TermCell& a = terminal.At(1, 1);
  EXPECT_EQ(a.glyph, "A");
  EXPECT_EQ(a.fg, 14);
  EXPECT_EQ(a.bg, 1);
  EXPECT_FALSE(a.blink);
  const testboard::TermCell& face = terminal.At(2, 1);
  EXPECT_EQ(face.glyph, "☺");
  EXPECT_EQ(face.fg, 1);
  EXPECT_EQ(face.bg, 4);
  EXPECT_TRUE(face.blink);
  EXPECT_EQ(terminal.RowText(2), std::string(80, ' '));
  EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos);  // no alternate screen
  // The terminal cursor follows the screen's.
  EXPECT_EQ(terminal.cursor_column(), 3);
  EXPECT_EQ(terminal.cursor_row(), 1);
  EXPECT_TRUE(terminal.cursor_shown());
}

TEST_F(ConsoleTest, DirectOutputBatchesDrawingAndTheVideoServiceDoesNot) {
  con::StartCaptureForTest(con::Mode::kScreen, true);
  for (int i = 0; i < 2000; ++i) {
    con::WriteProgressReset();
    con::WriteInt(i, 6);
  }
  size_t batched = CountOf(con::CapturedForTest(), "\x1b[?25l");
  EXPECT_GE(batched, 1u);
  EXPECT_LT(batched, 200u);

  con::StartCaptureForTest(con::Mode::kScreen, true);
  con::SetDirectOutput(false);
  size_t before = CountOf(con::CapturedForTest(), "\x1b[?25l");
  for (int i = 0; i < 100; ++i) con::WriteInt(i % 10);
  EXPECT_EQ(CountOf(con::CapturedForTest(), "\x1b[?25l"), before + 100);
}

TEST_F(ConsoleTest, AtTheEndATerminalGetsTheLastChangesAndAFileTheText) {
  con::StartCaptureForTest(con::Mode::kScreen, false);
  rt::RunProgram([] {
    con::SetTextAttr(0x4F);
    con::WriteLine("Hello \x1b");
    con::Write("done");
  });
  EXPECT_EQ(con::CapturedForTest(), "Hello ←\ndone\n");

  rt::ResetForTest();
  con::StartCaptureForTest(con::Mode::kScreen, true);
  rt::RunProgram([] {
    con::MoveCursor(5, 2);
    con::Write("x");
  });
  testboard::TerminalReplay terminal;
  terminal.Play(con::CapturedForTest());
  EXPECT_EQ(terminal.At(5, 2).glyph, "x");
  EXPECT_EQ(terminal.cursor_column(), 6);
  EXPECT_EQ(terminal.cursor_row(), 2);
  EXPECT_TRUE(terminal.cursor_shown());
}

TEST_F(ConsoleTest, TheDumpFileIsWrittenLastAndOnlyForTheScreen) {
  testboard::TempDir dir;
  const std::string path = dir.path() + "/screen.dump";
  setenv("VL3_SCREEN_DUMP", path.c_str(), 1);
  rt::RunProgram([] {
    con::Write("abc");
    rt::RunError(3, 0x9F1);
  });
  std::string expected = con::ScreenDump();
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_NE(expected.find("abcRuntime error 003"), std::string::npos);

  std::remove(path.c_str());
  rt::ResetForTest();
  con::StartCaptureForTest(con::Mode::kStream);
  rt::RunProgram([] { con::Write("abc"); });
  unsetenv("VL3_SCREEN_DUMP");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(con::CapturedForTest(), "abc");
}

TEST_F(ConsoleTest, Cp437GlyphsAreSingleCharactersAndRoundTrip) {
  const std::pair<uint8_t, const char*> known[] = {
      {0x00, " "}, {0x01, "☺"}, {0x18, "↑"},        {0x1B, "←"}, {0x41, "A"},
      {0x7F, "⌂"}, {0x80, "Ç"}, {0xB3, "│"},        {0xC4, "─"}, {0xDB, "█"},
      {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\xc2\xa0"},
  };
  for (const auto& [byte, glyph] : known) EXPECT_EQ(con::Glyph(byte), glyph) << int(byte);
  for (int b = 1; b < 256; ++b) {
    std::string g(con::Glyph(static_cast<uint8_t>(b)));
    EXPECT_EQ(CodePoints(g), 1u) << b;
  }
  // Every upper byte has its own glyph, so a typed character maps back.
  for (int b = 128; b < 256; ++b) {
    std::string g(con::Glyph(static_cast<uint8_t>(b)));
    uint32_t cp = 0;
    for (unsigned char c : g)
      cp = (c & 0xC0) == 0x80 ? (cp << 6) | (c & 0x3F) : c & (c >= 0xE0 ? 0x0F : 0x1F);
    EXPECT_EQ(con::Cp437FromCodePoint(cp), b);
  }
  EXPECT_EQ(con::Cp437FromCodePoint('z'), 'z');
  EXPECT_EQ(con::Cp437FromCodePoint(0x263A), -1);  // ☺ is typed, not byte 1
}

}  // namespace
