// Running the editor in-process on scripted keys, and reading the screen
// it leaves.  For the editor's tests only.
#pragma once
#include <cstdint>
#include <string>

#include "config/config_block.h"
#include "config/config_editor.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace config::testing {

// Fresh console and run-time; runs the editor on keys.  Returns -1 when
// the editor returned, else the program's end code (255: the keys ran
// out, which takes the Ctrl-Break path).  The break's "^C" is not drawn,
// so the screen is the one that waited for the next key.
inline int RunEditor(const std::string& keys, void (*body)() = RunConfigEditor) {
  rt::ResetForTest();
  con::ResetForTest();
  rt::SetEndHooks(rt::EndHooks{});
  con::SetKeySourceForTest(keys);
  int code = -1;
  try {
    body();
  } catch (const rt::ProgramEnd& end) {
    code = end.code;
  }
  rt::ResetForTest();
  return code;
}

// Screen text from (column, row), length cells, as CP437 bytes.
inline std::string TextAt(int column, int row, int length) {
  std::string s;
  for (int c = column; c < column + length; ++c) s += static_cast<char>(con::CellChar(c, row));
  return s;
}

// True when every cell of the rectangle has attribute attr.
inline bool AllAttr(int left, int top, int right, int bottom, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (con::CellAttr(c, r) != attr) return false;
  return true;
}

// True when every cell of the rectangle has background bg (0 to 7).
inline bool AllBackground(int left, int top, int right, int bottom, int bg) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (((con::CellAttr(c, r) >> 4) & 7) != bg) return false;
  return true;
}

// The keys that select main menu entry n from entry 1 and press Enter.
inline std::string Entry(int n) { return std::string(static_cast<size_t>(n - 1), 'P') + "\r"; }

inline constexpr char kEsc[] = "\x1b";

}  // namespace config::testing
