// SPDX-License-Identifier: MIT
// Running the editor in-process on scripted keys, and reading the screen
// it leaves.  For the editor's tests only.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

#include "config/config_block.h"
#include "config/config_editor.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"

namespace config::testing {

// Fresh console and run-time; runs the editor on keys.  Returns -1 when
// the editor returned, else the program's end code (255: the keys ran
// out, which takes the Ctrl-Break path).  The break's "^C" is not drawn,
// so the screen is the one that waited for the next key.
inline int RunEditor(const std::string& keys, void (*body)() = RunConfigEditor) {
  testboard::ResetProcessState();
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

// The whole screen as a picture: 25 rows of glyphs, then 25 rows with a
// letter per cell for its attribute, the letters explained on the line
// between them (letters given in the order the attributes first occur),
// then the cursor.  Rows are fenced with "|" so that no editor trims
// their blanks.
inline std::string ScreenPicture() {
  std::string glyphs, letters, legend = "attributes";
  std::string seen;  // attribute bytes in the order of their letters
  for (int r = 1; r <= 25; ++r) {
    glyphs += '|';
    letters += '|';
    for (int c = 1; c <= 80; ++c) {
      glyphs += con::Glyph(con::CellChar(c, r));
      const char attr = static_cast<char>(con::CellAttr(c, r));
      size_t n = seen.find(attr);
      if (n == std::string::npos) {
        n = seen.size();
        seen += attr;
        static constexpr char kHex[] = "0123456789ABCDEF";
        legend += std::string(" ") + static_cast<char>('a' + n) + "=" + kHex[(attr >> 4) & 15] +
                  kHex[attr & 15];
      }
      letters += static_cast<char>('a' + n);
    }
    glyphs += "|\n";
    letters += "|\n";
  }
  return glyphs + legend + "\n" + letters + "cursor " + std::to_string(con::ScreenCursorColumn()) +
         "," + std::to_string(con::ScreenCursorRow()) + "\n";
}

// Compares the screen with config/screens/<name>.screen, line by line.
// On a difference the screen as it is goes to <build>/config/<name>.screen
// for a look (and, when it is right, for copying over the expected one).
inline void ExpectScreen(const std::string& name) {
  const std::string picture = ScreenPicture();
  const std::string expected =
      testboard::ReadBytes(std::string(VL3_SOURCE_DIR) + "/config/screens/" + name + ".screen");
  if (picture == expected) return;
  const std::string actual = std::string(VL3_BUILD_DIR) + "/config/" + name + ".screen";
  testboard::WriteBytes(actual, picture);
  std::istringstream want(expected), got(picture);
  for (int line = 1;; ++line) {
    std::string w, g;
    const bool more_wanted = static_cast<bool>(std::getline(want, w));
    const bool more_got = static_cast<bool>(std::getline(got, g));
    if (!more_wanted && !more_got) break;
    EXPECT_EQ(g, w) << name << ".screen line " << line << "; the whole screen is in " << actual;
  }
}

// The main menu's entries as the sysop reads them, entry 1 first.
inline constexpr const char* kMainMenu[10] = {
    "Output Files Destination",
    "File to show for Mail",
    "File to shown for no Mail",
    "Link Filename",
    "USER.BBS Location",
    "Path to system Files",
    "Change Output Format",
    "Alter System Flags",
    "Select Colours",
    "Add Scan areas",
};

// The keys that select main menu entry n from entry 1 and press Enter.
inline std::string Entry(int n) { return std::string(static_cast<size_t>(n - 1), 'P') + "\r"; }

inline constexpr char kEsc[] = "\x1b";

}  // namespace config::testing
