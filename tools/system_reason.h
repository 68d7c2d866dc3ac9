// SPDX-License-Identifier: MIT
// Why a file of the sysop's could not be used, in the words a Linux user
// reads: the system's reason for the failure that the latest file service
// noted with the code ("No such file or directory", "Is a directory",
// "drive D: is not mapped (set VL3_DRIVE_D)").
#pragma once
#include <cstdint>
#include <string>

namespace tools {

std::string SystemReason(uint16_t code);

// For a program file: 100 is what the block search gives for a file
// without either block.
std::string ProgramFileReason(uint16_t code);

}  // namespace tools
