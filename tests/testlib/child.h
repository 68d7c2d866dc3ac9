// SPDX-License-Identifier: MIT
// Starting the built programs as child processes, for tests: every test
// that runs a program goes through StartChild, whatever it connects the
// program to.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testboard {

// How a child starts.  A standard handle left at -1 is /dev/null.
struct ChildStart {
  std::string cwd{};  // empty: the test's own directory
  int in = -1, out = -1, err = -1;
  // The name of a pseudo-terminal's far side: it becomes the child's
  // controlling terminal and all three handles.
  std::string terminal{};
  // Set in the child; an empty value removes the variable.
  std::map<std::string, std::string> env{};
  // Runs in the child before it changes directory; false ends the child
  // with kChildRefused.
  std::function<bool()> in_child{};
};

// Exit codes of a child that never reached the program.
inline constexpr int kChildRefused = 125;  // in_child said no
inline constexpr int kNoDirectory = 126;   // cwd cannot be entered
inline constexpr int kNoProgram = 127;     // the program cannot be started

// The child's pid, or -1 when fork fails.
pid_t StartChild(const std::string& program, const std::vector<std::string>& args,
                 const ChildStart& how = {});

// The exit code, or 128 + the signal that ended the child.
int WaitChild(pid_t pid);

// As WaitChild, but a child still running at the deadline is killed and
// *timed_out set.
int WaitChildUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* timed_out);

}  // namespace testboard
