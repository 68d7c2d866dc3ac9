// SPDX-License-Identifier: MIT
// The byte sequences of the board's display files.
//
// Colour changes are AVATAR attribute commands; the name, answer, if-N and
// show codes are the board's own control bytes, which it acts on while it
// shows the file to the caller.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace getmail {

inline constexpr std::string_view kCrLf = "\r\n";

// AVATAR (AVT/0) attribute command: what follows shows in attribute a.
inline std::string ColourCode(uint8_t attribute) {
  std::string s = "\x16\x01";
  s.push_back(static_cast<char>(attribute));
  return s;
}

// Replaced by the caller's name when the board shows the file.
inline constexpr std::string_view kNameCode = "\x06\x02";

// The board waits for one of keys (for no keys: Enter).
inline std::string AnswerCode(std::string_view keys) {
  std::string s = "\x0FR";
  s += keys;
  s.push_back('|');
  return s;
}

// The rest of the line applies only when the answer was N.
inline constexpr std::string_view kIfNCode = "\x0FUN";

// The board goes on with display file f (given without extension).
inline std::string ShowCode(std::string_view file) {
  std::string s = "\x0FS";
  s += file;
  return s;
}

}  // namespace getmail
