// SPDX-License-Identifier: MIT
// Command line and clock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

// The command line, split as DOS splits a command tail: at blanks and
// control characters.  Arg(0) is the real path of the running program.
void SetCommandLine(int argc, char** argv);
int ArgCount();
std::string Arg(int n);
// A word of the command line as a message may show it: control bytes as
// "?", cut to 40 characters.
std::string ShownArg(std::string word);
// A DOS command tail split at blanks and control characters.
std::vector<std::string> SplitTail(const std::string& tail);

struct Date {
  int year, month, day;
};
struct Time {
  int hour, minute, second;
};
Date ReadClockDate();
Time ReadClockTime();

}  // namespace dos
