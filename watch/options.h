// SPDX-License-Identifier: MIT
// vl3watch's command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace watch {

struct Options {
  std::vector<char> lines{'R'};  // reported once at start
  int64_t settle_ms = 2000;
  // A run still going after this long is stopped.
  int64_t report_limit_ms = 10000;
  int64_t index_limit_ms = 600000;
  // How long a caller's report waits for the COMPILE a new user asks for.
  int64_t new_user_wait_ms = 3000;
  int compile_at = -1;  // minute of the day of the nightly COMPILE, or -1
  std::string vl3;      // empty: found as the board would find it
  std::string getvl3;
  bool verbose = false;
  bool status = false;  // --status: tell of the running watcher, run none
  bool help = false;
  bool version = false;
};

extern const char kUsage[];
extern const char kVersion[];

// False, with *error, for a word that is not understood.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

}  // namespace watch
