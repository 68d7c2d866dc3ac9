// SPDX-License-Identifier: MIT
// Where the configuration takes the run-time error path.  The site is what
// "Runtime error NNN at SSSS:OOOO." shows: SSSS is its high byte, OOOO the
// site itself; search for the address as printed to find its line here.
#pragma once
#include <cstdint>

namespace config::sites {

inline constexpr uint16_t kExportCreate = 0x600;  // 0006:0600 GETVL3.DAT
inline constexpr uint16_t kExportWrite = 0x601;   // 0006:0601
inline constexpr uint16_t kExportClose = 0x602;   // 0006:0602

inline constexpr uint16_t kInstallRead = 0x610;    // 0006:0610 GETVL3.DAT
inline constexpr uint16_t kInstallClose = 0x611;   // 0006:0611
inline constexpr uint16_t kInstallDelete = 0x612;  // 0006:0612

}  // namespace config::sites
