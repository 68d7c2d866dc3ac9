// SPDX-License-Identifier: MIT
// DOS path names on a Linux file system.
//
// The programs build DOS paths ("C:\OPUS\USER.BBS").  Here `\` becomes `/`,
// a drive prefix X: maps to the directory named by the environment variable
// VL3_DRIVE_X, and every component is found case-insensitively: the exact
// name first, else the one entry of the directory that matches it ignoring
// case (board files made under DOS keep whatever case they were given).
// A POSIX absolute path works as it stands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// Host path for an existing file or directory.  Fails with 15 for a drive
// without a mapping, 3 when a directory on the way is missing, 2 when the
// last component is missing (the host path is then still filled with the
// best guess, so a caller may create it).
uint16_t ResolvePath(const std::string& dos_path, std::string* host_path);

// Host path for a file about to be created: an existing entry whose name
// matches case-insensitively is reused, else the name is taken as given.
uint16_t ResolveForCreate(const std::string& dos_path, std::string* host_path);

// The host directory a drive letter maps to, or empty.
std::string DriveRoot(char drive);

// Run once at start, before the first change of directory: a relative
// VL3_DRIVE_X is made absolute from the start directory (VL3_DRIVE_C=.
// keeps naming the start directory when a scan enters the areas).
// Returns one line (with its end) for every mapping that names no
// directory, for the program to report; the mapping stays as it is.
std::string AnchorDriveMappings();

// DOS view of a host path: X:\... when it lies under a mapped drive,
// else the host path itself.
std::string ToDosView(const std::string& host_path);

// Forget cached directory listings (after a directory was changed behind
// our back, and in tests).
void ClearPathCache();

// Forget the listing of the directory that holds host_path: called after
// the program itself created, renamed or deleted that entry, since the
// directory's time may not have moved (a file system that keeps whole or
// even seconds).
void ForgetListingOf(const std::string& host_path);

// Case-insensitive DOS wildcard match (`*` and `?`).
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace dos
