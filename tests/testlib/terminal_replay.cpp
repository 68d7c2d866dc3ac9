// SPDX-License-Identifier: MIT
#include "tests/testlib/terminal_replay.h"

#include <algorithm>
#include <vector>

namespace testboard {

namespace {

// The PC colour of an ANSI colour number 0 to 7: the two palettes number
// red and blue, and cyan and brown, the other way round.
int PcColour(int ansi) {
  static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return pc[ansi & 7];
}

std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  int n = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      out.push_back(any ? n : 0);
      n = 0;
      any = false;
    }
  }
  out.push_back(any ? n : 0);
  return out;
}

}  // namespace

void TerminalReplay::Play(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      if (before_move) before_move(*this);
      size_t j = i + 2;
      while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
      if (j < bytes.size()) Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
      i = j + 1;
    } else if (b == '\r') {
      column_ = 0;
      ++i;
    } else if (b == '\n') {
      if (before_move) before_move(*this);
      row_ = std::min(row_ + 1, kRows - 1);
      ++i;
    } else if (b < 0x20) {
      ++i;
    } else {
      const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      cells_[row_][column_] = TermCell{std::string(bytes.substr(i, len)), fg_, bg_, blink_, true};
      column_ = std::min(column_ + 1, kColumns - 1);
      i += len;
    }
  }
}

void TerminalReplay::Csi(std::string_view params, char final) {
  if (!params.empty() && params[0] == '?') {
    if (params == "?25") {
      if (final == 'h') cursor_shown_ = true;
      if (final == 'l') cursor_shown_ = false;
    }
    return;
  }
  const std::vector<int> n = Numbers(params);
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp((n[0] == 0 ? 1 : n[0]) - 1, 0, kRows - 1);
      column_ = std::clamp((n.size() < 2 || n[1] == 0 ? 1 : n[1]) - 1, 0, kColumns - 1);
      break;
    case 'J':
      if (n[0] == 2)
        for (auto& row : cells_)
          for (TermCell& c : row) c = TermCell{" ", 7, bg_, false, false};
      break;
    case 'K':
      for (int c = column_; c < kColumns; ++c)
        cells_[row_][c] = TermCell{" ", 7, bg_, false, false};
      break;
    case 'm': Sgr(params); break;
    default: break;
  }
}

void TerminalReplay::Sgr(std::string_view params) {
  const std::vector<int> p = Numbers(params);
  for (size_t k = 0; k < p.size(); ++k) {
    const int v = p[k];
    if (v == 0) {
      fg_ = 7;
      bg_ = 0;
      blink_ = false;
    } else if (v == 5) {
      blink_ = true;
    } else if (v == 25) {
      blink_ = false;
    } else if (v >= 30 && v <= 37) {
      fg_ = PcColour(v - 30);
    } else if (v == 39) {
      fg_ = 7;
    } else if (v >= 40 && v <= 47) {
      bg_ = PcColour(v - 40);
    } else if (v == 49) {
      bg_ = 0;
    } else if (v >= 90 && v <= 97) {
      fg_ = PcColour(v - 90) + 8;
    } else if (v >= 100 && v <= 107) {
      bg_ = PcColour(v - 100);
    } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
      const int n = p[k + 2];
      const int c = n < 8 ? PcColour(n) : n < 16 ? PcColour(n - 8) + 8 : 7;
      if (v == 38)
        fg_ = c;
      else
        bg_ = c & 7;
      k += 2;
    }
  }
}

std::string TerminalReplay::RowText(int row) const {
  std::string s;
  for (const TermCell& c : cells_[row - 1]) s += c.glyph;
  return s;
}

int TerminalReplay::LastWritten(int row) const {
  for (int c = kColumns; c >= 1; --c)
    if (At(c, row).written) return c;
  return 0;
}

bool EverShown(std::string_view bytes, const std::string& text) {
  bool seen = false;
  auto look = [&](const TerminalReplay& t) {
    for (int row = 1; row <= TerminalReplay::kRows && !seen; ++row)
      seen = t.RowText(row).find(text) != std::string::npos;
  };
  TerminalReplay t;
  t.before_move = look;
  t.Play(bytes);
  look(t);
  return seen;
}

}  // namespace testboard
