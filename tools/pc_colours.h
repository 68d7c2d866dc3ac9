// SPDX-License-Identifier: MIT
// PC text attributes as a sysop reads them and as a Linux terminal shows
// them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// "black", "blue", ..., "light grey", "dark grey", ..., "yellow", "white".
std::string_view PcColourName(int colour);

// "light green on black": foreground the low four bits, background the
// next three; the blink bit (every stored colour has it, they are 128 and
// up) is left out.
std::string DescribeAttribute(uint8_t attr);

// The ANSI SGR sequence that shows attr: the PC and ANSI palettes number
// red and blue (and cyan and brown) the other way round, and the bright
// foregrounds are the aixterm 90s.  Blink is not shown.
std::string SgrForAttribute(uint8_t attr);

inline constexpr std::string_view kSgrReset = "\x1b[0m";

}  // namespace tools
