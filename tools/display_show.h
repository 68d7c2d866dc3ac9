// SPDX-License-Identifier: MIT
// vl3show's work: one display file rendered, and with follow the display
// files its show codes name, each once, in the order they are first met.
#pragma once
#include <string>

namespace tools {

struct ShowOutput {
  std::string out;  // the rendered text
  std::string err;  // a message when the file itself cannot be read
  int exit_code = 0;
};

// path is the file as the sysop names it (a host path, or a DOS path with
// a mapped drive).  Show codes name DOS paths without extension: ".BBS"
// is added, "nul" and an empty name are the board's "show nothing".
ShowOutput ShowDisplayFiles(const std::string& path, bool follow, bool terminal);

// Longest display file read; the rest of a larger one is left out.
inline constexpr size_t kMaxDisplayFile = 4u << 20;

}  // namespace tools
