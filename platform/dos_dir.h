// SPDX-License-Identifier: MIT
// Current directory and directory search.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

// The current directory: X:\... when it lies under a mapped drive, else
// the host path.  drive 0 = the current drive (the only one on Linux).
std::string GetCurrentDir(int drive = 0);

// Changes the current directory; takes DOS and host paths.  Fails with 15
// for an unmapped drive, 3 for a missing directory.
uint16_t ChangeDir(const std::string& path);

struct SearchRec {
  std::string name;
  uint64_t size = 0;
  // internal state
  std::vector<std::string> pending;
  size_t next = 0;
};

// Plain files matching pattern (a DOS wildcard, optionally after a
// directory: "SYSTEM*.BBS", "C:\OPUS\*.MSG"), case-insensitively, in
// directory order.  Returns 0, or 18 when there is none (more).
uint16_t FindFirstEntry(const std::string& pattern, int attributes, SearchRec* rec);

// The plain files of the current directory that match mask, all at once,
// as FindFirstEntry and FindNextEntry give them; 0 also when there is
// none, else the code FindFirstEntry gives.
uint16_t ListPlainFiles(const std::string& mask, std::vector<std::string>* names);

// True when the current directory has been removed since it was entered
// (its name gone, nothing in it can be opened any more).
bool CurrentDirRemoved();
uint16_t FindNextEntry(SearchRec* rec);

}  // namespace dos
