// SPDX-License-Identifier: MIT
// Saving the configuration into the program files, and the hand-over of
// the get-mail settings from VL3 to GETVL3 through GETVL3.DAT.
#pragma once
#include <cstdint>

namespace config {

inline constexpr const char* kCompanionDataFile = "GETVL3.DAT";

// Writes the running program's block (VL3's Config when size is 1,831,
// GETVL3's Companion when 175) into its own program file, Arg(0).
// Returns 0 or the DOS code of the first step that failed.
uint16_t WriteConfigToExe(const void* block, uint16_t size);

// VL3: writes GETVL3.DAT in the current directory from Config.
void ExportCompanionConfig();

// VL3: the save sequence behind the editor's closing prompt.
void SaveSequence();

// GETVL3: installs GETVL3.DAT into its own block and program file.
void InstallCompanionConfig();

}  // namespace config
