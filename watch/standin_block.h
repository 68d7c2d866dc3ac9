// SPDX-License-Identifier: MIT
// The DOS stand-ins VL3.COM and GETVL3.COM (standin/) as vl3conf --setup
// puts them into a board directory.  Each carries a small block that the
// setup fills in: where the display files are, which GETVL3.COM empties
// when no watcher answers.
//
// Block, found by its signature: "VL3 STANDIN DATA" (16 bytes), the
// layout version (1), a byte 0, two 16-bit waits in seconds (a report or
// an UPDATE; a COMPILE), and the display files' DOS directory, NUL-ended,
// in 80 bytes.
#pragma once
#include <string>
#include <string_view>

namespace watch {

inline constexpr const char* kStandinNames[] = {"VL3.COM", "GETVL3.COM"};

// The directory of the installed stand-ins for programs installed in
// program_dir: beside them (a build tree) or in ../share/vl3; empty when
// there are none (built without nasm).
std::string StandinDirectory(const std::string& program_dir);

// True when the bytes are a stand-in of ours (they carry the block).
bool IsStandin(std::string_view program);

// Sets the display files' directory (a DOS path in code page 437).  False
// when the bytes carry no block or the path does not fit.
bool SetStandinOutputPath(std::string* program, std::string_view output_path);
// The directory the block holds, or empty.
std::string StandinOutputPath(std::string_view program);

}  // namespace watch
