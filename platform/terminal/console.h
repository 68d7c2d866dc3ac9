// SPDX-License-Identifier: MIT
// The 80 x 25 text console.
//
// The screen is held in memory, a code page 437 byte and a PC text
// attribute per cell, and is what every part of the programs draws on.
// Positions are 1-based and relative to the current window.  Only the
// bytes 7 (beep), 8 (left), 10 (down) and 13 (left edge) act as controls;
// every other byte is a glyph, so nothing read from a file can send a
// control sequence to the user's terminal.
//
// Where the screen goes:
//  - standard output a terminal: drawn at the top left with ANSI colours
//    and UTF-8 glyphs, left in place at exit, terminal mode restored;
//  - not a terminal: no escape sequences; at exit the screen's text is
//    printed (trailing blanks and empty rows dropped);
//  - VL3_SCREEN_DUMP=<file>: the final screen, attributes, cursor and beep
//    count are written there as the very last thing (see ScreenDump).
//
// Stream mode (GETVL3) has no screen: output goes to standard output as
// raw bytes, or as UTF-8 glyphs when it is a terminal (CR, LF, BEL and BS
// stay controls there).  It is buffered and flushed at key reads, around
// child programs and at the end.  No dump is written in stream mode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace con {

enum class Mode { kScreen, kStream };

// Starts the console: whole screen as window, screen blank in attribute 7,
// cursor at (1,1), DirectOutput on.  Registers the end hooks of rt.
void Init(Mode mode);
Mode CurrentMode();

// DirectOutput on: the screen is updated and the terminal refreshed in
// batches.  Off (the video service): every write reaches the terminal at once.
void SetDirectOutput(bool on);
bool DirectOutput();

void SetWindow(int left, int top, int right, int bottom);
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

void ClearWindow();                    // blanks in the current attribute, cursor to (1,1)
void ClearToLineEnd();                 // from the cursor to the window's right edge
void MoveCursor(int column, int row);  // ignored outside the window
int CursorColumn();
int CursorRow();

// The PC text colours: any of them as a foreground, 0 to 7 as a
// background; an attribute is foreground + 16 x background.
enum PcColour : int {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

void SetForeground(int colour);  // above 15: (colour and 15) plus blink
void SetBackground(int colour);  // colour and 7
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

void Write(std::string_view bytes);
void WriteChar(char c);
void WriteInt(long value, int width = 0);     // right-aligned in width
void WriteLine(std::string_view bytes = {});  // then CR LF

// CR, then the ANSI erase-to-end-of-line sequence.  On the screen the ESC
// is a glyph like any other byte; in stream mode on a terminal it erases.
void WriteProgressReset();

// The speaker.  A beep is BEL on a terminal and is counted for the dump.
// VL3_NO_DELAY=1 makes Pause return at once (tests).
void StartTone(int hertz);
void Pause(int milliseconds);
void StopTone();
int BeepCount();

// Draws pending changes on the terminal now.
void Refresh();

// Stream mode: sends what is pending to standard output now.  Returns 0,
// or 101 when standard output did not take everything it was given (this
// time or earlier in the run); the caller reports that, so the end of the
// run does not say it again.  The screen is only checked at the end of
// the run (programs/checked_end.h): 0 in screen mode.
uint16_t FlushStream();

// What the screen holds, in whole-screen coordinates (for tests and the dump).
uint8_t CellChar(int column, int row);
uint8_t CellAttr(int column, int row);
std::string ScreenRow(int row);  // 80 CP437 bytes
int ScreenCursorColumn();
int ScreenCursorRow();

// The UTF-8 form of a code page 437 byte (0 as a blank).
std::string_view Glyph(uint8_t byte);

// Around a child program: before, everything pending is drawn or flushed
// and the terminal gets its own mode back; after, the keyboard is taken
// again and the next refresh redraws the whole screen over whatever the
// child printed.
void BeforeChild();
void AfterChild();

// The screen as the VL3_SCREEN_DUMP file holds it: 25 lines of 80 glyphs,
// 25 lines of 160 upper-case hex digits (the attributes), "cursor C R"
// and "beeps N", every line ending in a line feed.
std::string ScreenDump();

// The screen's text as printed at exit when standard output is not a
// terminal: glyphs, trailing blanks and trailing empty rows dropped, each
// row ending in a line feed.
std::string ScreenText();

// Back to the state after Init(kScreen), without terminal output, with an
// empty key source (a key read ends the program as at the end of input),
// and no failed write to standard output or standard error remembered.
// Registers the end hooks again; call it after rt::ResetForTest.
void ResetForTest();

// As ResetForTest, then the given mode with everything meant for standard
// output kept in memory instead (tests): as_terminal picks what a terminal
// gets (drawing, glyphs), else what a file or pipe gets.
void StartCaptureForTest(Mode mode, bool as_terminal = false);
std::string CapturedForTest();

}  // namespace con
