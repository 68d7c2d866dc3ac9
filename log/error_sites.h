// SPDX-License-Identifier: MIT
// Where the activity log takes the run-time error path.  The site is what
// "Runtime error NNN at SSSS:OOOO." shows: SSSS is its high byte, OOOO the
// site itself; search for the address as printed to find its line here.
#pragma once
#include <cstdint>

namespace actlog::sites {

inline constexpr uint16_t kLogCreate = 0x801;       // 0008:0801 VL3.LOG
inline constexpr uint16_t kLogWrite = 0x802;        // 0008:0802
inline constexpr uint16_t kLogClose = 0x803;        // 0008:0803
inline constexpr uint16_t kStandardOutput = 0x804;  // 0008:0804 getvl3's output at the end

}  // namespace actlog::sites
