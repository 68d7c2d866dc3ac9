// SPDX-License-Identifier: MIT
// Code page 437, the character set of the screen and of every file the
// programs read, and its Unicode form for a Linux terminal.
#pragma once
#include <cstdint>
#include <string_view>

namespace con {

// The code page 437 byte whose glyph is the Unicode code point cp, or -1
// when the code page has no such character (keys typed on a UTF-8
// terminal).  The pictograms of the bytes 1 to 31 and 127 are not
// returned: a typed ↑ is not the byte 24.
int Cp437FromCodePoint(uint32_t cp);

}  // namespace con
