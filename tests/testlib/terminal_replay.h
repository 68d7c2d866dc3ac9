// SPDX-License-Identifier: MIT
// What a terminal of 80 x 25 shows after the bytes a program sent it, for
// tests that look at a terminal's screen rather than at the escape
// sequences the renderer happened to choose.  It knows what the programs
// and tmux's capture send: cursor moves (CSI row;col H), clearing (CSI 2J,
// CSI K), colours (CSI m: the ANSI eight, the bright 90s and 100s, 256
// colours by 38;5 and 48;5, blink), the cursor shown and hidden (CSI ?25h
// and l), CR, LF and UTF-8 glyphs.  Nothing scrolls: a line feed on the
// last row stays there, a glyph in the last column is overwritten.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace testboard {

struct TermCell {
  std::string glyph = " ";
  int fg = 7, bg = 0;  // PC colours
  bool blink = false;
  bool written = false;  // a glyph was put here
};

class TerminalReplay {
 public:
  static constexpr int kColumns = 80, kRows = 25;

  void Play(std::string_view bytes);

  // Column and row count from 1.
  const TermCell& At(int column, int row) const { return cells_[row - 1][column - 1]; }
  std::string RowText(int row) const;
  // The last column of row that a glyph was put in, 0 when none was.
  int LastWritten(int row) const;
  int cursor_column() const { return column_ + 1; }
  int cursor_row() const { return row_ + 1; }
  bool cursor_shown() const { return cursor_shown_; }

  // Called before every escape sequence and line feed, and so at every
  // moment the screen is about to change in a way text is not written.
  std::function<void(const TerminalReplay&)> before_move;

 private:
  void Csi(std::string_view params, char final);
  void Sgr(std::string_view params);

  TermCell cells_[kRows][kColumns];
  int column_ = 0, row_ = 0;
  int fg_ = 7, bg_ = 0;
  bool blink_ = false;
  bool cursor_shown_ = true;
};

// True when some row of the terminal showed text at some moment of
// bytes: the rows are looked at before every move and at the end.
bool EverShown(std::string_view bytes, const std::string& text);

}  // namespace testboard
