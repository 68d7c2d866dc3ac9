// SPDX-License-Identifier: MIT
// The activity log VL3.LOG: one line per run, written while the run ends.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos/runtime.h"
#include "platform/dos/system.h"

namespace actlog {

inline constexpr const char* kLogFile = "VL3.LOG";

// Mode numbers: which command a log entry names.
enum : uint8_t { kModeNone = 0, kModeCompile = 1, kModeUpdate = 2, kModeGetMail = 3 };

// Two characters for 0..99: "05", "42".
std::string TwoDigits(unsigned n);

// "& DD Mon HH:MM:SS " for the given moment.
std::string LogStamp(const dos::Date& date, const dos::Time& time);

// The text after the stamp (without the line end).
std::string LogText(uint8_t mode, uint8_t code, const rt::ErrorAddr& address,
                    const std::string& message);

// Appends one entry to VL3.LOG in the current directory, with one write so
// that two board lines ending at once never mix their lines.  A note,
// when given, follows the entry's text after " - " on the same line:
// what the sysop must read beside the ending (control bytes as "?").
void WriteLogEntry(uint8_t mode, uint8_t code, const rt::ErrorAddr& address,
                   const std::string& message, const std::string& note = {});

}  // namespace actlog
