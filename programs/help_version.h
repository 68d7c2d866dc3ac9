// SPDX-License-Identifier: MIT
// --help and --version, which every program answers before it looks at
// anything else: a sysop trying a program out must not set off a run
// ("getvl3 --help" would look for the last-caller file of line "-").
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/std_output.h"

namespace programs {

inline constexpr std::string_view kVersion = VL3_VERSION;

// When the only word is --help (or -h) or --version, prints the usage text
// or "<name> <version>" on standard output and returns true: the program
// then ends with 0.
inline bool AnswerHelpOrVersion(int argc, char** argv, std::string_view name,
                                std::string_view usage) {
  if (argc != 2) return false;
  const std::string_view word = argv[1];
  if (word == "--help" || word == "-h") {
    con::WriteStandardOutput(usage);
    return true;
  }
  if (word == "--version") {
    con::WriteStandardOutput(std::string(name) + " " + std::string(kVersion) + "\n");
    return true;
  }
  return false;
}

}  // namespace programs
