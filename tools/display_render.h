// SPDX-License-Identifier: MIT
// A board display file made readable on a Linux terminal.
//
// The board acts on AVATAR commands and on its own control bytes while it
// shows a display file to a caller; here the colour commands become ANSI
// colours, the board's codes become bracketed markers ("[name]",
// "[answer Yn]", "[if N]", "[show C:\OPUS\MISC\SYSMESS]"), code page 437
// becomes UTF-8, and every other control byte becomes a caret marker
// ("^A"), so nothing in the file can drive the terminal.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct RenderedFile {
  // UTF-8 text with '\n' line ends.  In terminal form the only escape
  // sequences are SGR colour changes, and the text ends in the default
  // colour.  In plain form there are none.
  std::string text;
  // The files the show codes name, in file order, as written (DOS paths
  // without extension).
  std::vector<std::string> shows;
};

RenderedFile RenderDisplayFile(std::string_view bytes, bool terminal);

// A byte as the markers show it: its glyph, or ^X for a control byte.
std::string SafeGlyph(unsigned char byte);
std::string SafeText(std::string_view bytes);

}  // namespace tools
