// SPDX-License-Identifier: MIT
// `vl3watch --status`: whether a watcher runs on the board of the start
// directory (its lock is held: a process id alone could be any process's
// by now), and what it did last, from its status record.
#pragma once
#include <string>

namespace watch {

// The LSB status codes.
inline constexpr int kStatusRunning = 0;
inline constexpr int kStatusNotRunning = 3;
inline constexpr int kStatusUnknown = 4;

// The text to print on standard output (*out) or standard error (*err),
// and the exit code.  start_dir: a host path.
int QueryStatus(const std::string& start_dir, std::string* out, std::string* err);

}  // namespace watch
