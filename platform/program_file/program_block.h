// SPDX-License-Identifier: MIT
// The configuration block inside a program file.
//
// Each program keeps its settings as initialised data in an ELF section of
// its own (".vl3cfg", ".getvl3cfg").  Saving rewrites exactly the bytes of
// that section in the program file: a copy is written beside it, changed
// in the block only, flushed, and renamed over the original, so a running
// program can save itself and a crash never leaves a broken program.
//
// Every failure but 100 is noted (failure_note.h) with the system's
// reason, which the tools' messages give (dos::NotedReason).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

// Finds the file offset of a section; checks that its size is size.
// Returns 0, or a DOS code (2/3/5 when the file cannot be opened, 100 when
// it is not an ELF file with that section of that size).
uint16_t FindProgramBlock(const std::string& host_path, const std::string& section, size_t size,
                          uint64_t* offset);

// Reads the block out of a program file.
uint16_t ReadProgramBlock(const std::string& host_path, const std::string& section, void* block,
                          size_t size);

// Writes the block into a program file as described above.  Fails with 5,
// before anything changes, when the file may not be written or its
// directory takes no new file.
uint16_t WriteProgramBlock(const std::string& host_path, const std::string& section,
                           const void* block, size_t size);

// Puts a copy of the program file from at to: written beside to under a
// temporary name with from's mode, flushed, and renamed over whatever to
// was, so to is never seen half written.  0, or the DOS code of the
// failure (2/3 when from is missing, 5 when to's directory takes no new
// file or from is not a plain file); on failure to is as it was.
uint16_t CopyProgramFile(const std::string& from, const std::string& to);

}  // namespace dos
