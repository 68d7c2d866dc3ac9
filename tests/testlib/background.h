// SPDX-License-Identifier: MIT
// A program that keeps running while a test drives it: started with its
// standard error in a file the test reads as it goes, signalled, and
// waited for with a deadline.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/testlib/board.h"

namespace testboard {

// The deadline of a wait for something a program does: long, since a
// machine busy with other work (a build, the other tests, a sanitizer)
// may take many times as long as an idle one; each wait ends as soon as
// what it waits for holds.
inline constexpr int kWaitMs = 60000;

// Polls cond until it holds or timeout_ms pass; true when it held.
bool WaitUntil(const std::function<bool()>& cond, int timeout_ms = kWaitMs);

class BackgroundProgram {
 public:
  // env as for RunProgram: an empty value removes the variable.
  BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& cwd, const std::map<std::string, std::string>& env = {});
  // A program still running is killed.
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  int pid() const { return pid_; }
  void Signal(int sig) const;
  // Its exit code (128 + signal when killed), or -1 when it has not
  // ended within timeout_ms (0: just look).
  int WaitForExit(int timeout_ms = kWaitMs);
  bool Running();
  // Standard error so far, and how many of its lines contain text.
  std::string Err() const;
  int CountLines(const std::string& text) const;
  // Until at least count lines contain text.
  bool WaitForLines(const std::string& text, int count = 1, int timeout_ms = kWaitMs) const;
  // The ids of its running children (from /proc).
  std::vector<int> Children() const;

 private:
  TempDir dir_;
  int pid_ = -1;
  int exit_code_ = -1;
};

}  // namespace testboard
