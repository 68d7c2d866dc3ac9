// SPDX-License-Identifier: MIT
// Child programs run in the foreground: the caller waits, and the terminal
// is handed to the child in its normal mode meanwhile.
#pragma once
#include <cstdint>
#include <string>

namespace dos {

// Runs the program file directly (no shell, no path search) with the tail
// split into its arguments, and waits for it.  Returns 0 when it could be
// started, else a DOS code (11 for a file that is no Linux program); the
// child's own outcome is not examined.
uint16_t RunChild(const std::string& program, const std::string& tail);

}  // namespace dos
