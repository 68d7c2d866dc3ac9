// SPDX-License-Identifier: MIT
#include "tools/pc_colours.h"

namespace tools {

namespace {

constexpr std::string_view kNames[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

// ANSI colour number of each PC colour 0..7.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string_view PcColourName(int colour) { return kNames[colour & 15]; }

std::string DescribeAttribute(uint8_t attr) {
  std::string s(PcColourName(attr & 15));
  s += " on ";
  s += PcColourName((attr >> 4) & 7);
  return s;
}

std::string SgrForAttribute(uint8_t attr) {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  const int fg_code = (fg < 8 ? 30 : 90) + kAnsiOf[fg & 7];
  const int bg_code = 40 + kAnsiOf[bg];
  return "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
}

}  // namespace tools
