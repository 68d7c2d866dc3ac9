// SPDX-License-Identifier: MIT
// Where a board keeps what the watcher looks at, taken from the settings
// inside the vl3 program file it runs: the user file, the area files and
// the message directories of the areas vl3 scans.  Paths stay DOS paths
// here and are resolved through the drive mapping when they are watched.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_block.h"

namespace watch {

struct AreaSlot {
  int number = 0;
  std::string msg_path;  // DOS path, no trailing backslash
  uint8_t privilege = 0;
  bool operator==(const AreaSlot&) const = default;
};

// The area files as COMPILE reads them: every SYSTEM*.BBS of SystemPath,
// a later file of the same number replacing an earlier one.
struct AreaTable {
  std::vector<AreaSlot> slots;  // by number, only slots with a path
  bool operator==(const AreaTable&) const = default;
};

// A user as the index tells users apart: the whole name, up to its NUL.
using UserName = std::string;

struct BoardLayout {
  std::string user_file;    // UserFile + ".BBS"
  std::string system_path;  // SystemPath
  std::string output_path;  // OutputPath, where the index files lie
  config::ConfigBlock settings{};
};

// Reads the vl3 settings from a program file.  0, or a DOS code (100: the
// file carries no vl3 settings).
uint16_t LoadBoardLayout(const std::string& vl3_program, BoardLayout* layout);

// 0, or the DOS code of the failure to list SystemPath.
uint16_t ReadAreaTable(const BoardLayout& layout, AreaTable* table);

// The areas vl3 scans: 1 to 99, with a path, passing AreaList.
std::vector<AreaSlot> ScannedAreas(const BoardLayout& layout, const AreaTable& table);

// The name of every user, in user-file order (a user's place is its
// number in the index).  0, or the DOS code of the failure.
uint16_t ReadUserNames(const BoardLayout& layout, std::vector<UserName>* names);

// Both index files are where GETMAIL and UPDATE look for them.
bool IndexFilesPresent(const BoardLayout& layout);

// The directory part of a DOS path ("C:\OPUS\USER.BBS" -> "C:\OPUS"),
// "." for a bare name.
std::string DosDirectoryOf(const std::string& dos_path);
// The name part ("USER.BBS").
std::string DosNameOf(const std::string& dos_path);

}  // namespace watch
