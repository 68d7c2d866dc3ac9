// SPDX-License-Identifier: MIT
// Command line, clock, child programs.
#pragma once
#include <cstdint>
#include <string>

namespace dos {

// The command line, split as DOS splits a command tail: at blanks and
// control characters.  Arg(0) is the real path of the running program.
void SetCommandLine(int argc, char** argv);
int ArgCount();
std::string Arg(int n);

struct Date {
  int year, month, day;
};
struct Time {
  int hour, minute, second;
};
Date ReadClockDate();
Time ReadClockTime();

// Runs the program file directly (no shell, no path search) with the tail
// split into its arguments, and waits for it.  Returns 0 when it could be
// started, else a DOS code (11 for a file that is no Linux program); the
// child's own outcome is not examined.
uint16_t RunChild(const std::string& program, const std::string& tail);

}  // namespace dos
