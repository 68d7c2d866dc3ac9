// SPDX-License-Identifier: MIT
// The one rule for opening an existing file by name.
//
// A name that the board, a sysop or a stranger put in a directory may stand
// for a FIFO (an open for reading waits for a writer for ever, and a logon
// line hangs), a device or a directory.  None of these is a file to the
// programs: the open is made without blocking and must then find a plain
// file, or it fails as a file that cannot be opened, with the code DOS
// gives for a directory (5, access denied).  Every caller then takes its
// usual ending for a missing or unreadable file.
#pragma once
#include <cstdint>

namespace dos {

// openat(2) of name relative to dir_fd (AT_FDCWD for the current
// directory) with flags, made non-blocking and close-on-exec, then the
// plain-file check.  Returns 0 with *fd open, or a DOS code with *fd -1
// and errno saying why (ENXIO for a FIFO or device, EISDIR for a
// directory).  Non-blocking stays set: it does not change how a plain
// file is read or written.  An open only to read leaves the access time
// alone where it may (no_atime.h).
// *size, when asked for, is the file's size at the check.
uint16_t OpenPlainFileAt(int dir_fd, const char* name, int flags, int* fd,
                         uint64_t* size = nullptr);

// The check alone, for a descriptor already open: 0 for a plain file,
// else 5 (the descriptor stays open; errno as above).
uint16_t RequirePlainFile(int fd, uint64_t* size = nullptr);

}  // namespace dos
