// SPDX-License-Identifier: MIT
// Where the run-time itself takes the run-time error path.  The site is
// what "Runtime error NNN at SSSS:OOOO." shows: SSSS is its high byte, OOOO
// the site itself; search for the address as printed to find its line.
#pragma once
#include <cstdint>

namespace rt::sites {

inline constexpr uint16_t kOutOfMemory = 0x901;        // 0009:0901 (203)
inline constexpr uint16_t kUnexpectedFailure = 0x902;  // 0009:0902 (217)

}  // namespace rt::sites
