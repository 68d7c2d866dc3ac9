// SPDX-License-Identifier: MIT
// A small Opus board in a temporary directory, for tests.
//
// The temporary root is drive C: (VL3_DRIVE_C is set to it while the board
// lives), the board's own files lie under C:\OPUS, so the shipped settings
// of both programs fit it as they stand.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/testlib/child.h"

namespace testboard {

// A name field: the bytes of name, then NULs, width bytes in all.
std::string NameField(std::string_view name, size_t width = 36);

// The whole of a host file (empty when it cannot be read), and a host
// file written anew with exactly these bytes.
std::string ReadBytes(const std::string& host_path);

// The visible text of a display file: colour commands (22, 1, attribute)
// left out.
std::string Visible(const std::string& bytes);
void WriteBytes(const std::string& host_path, std::string_view bytes);

// The 12-byte key of a name written as Opus writes it (NUL-padded), as
// the user index holds it.
inline std::string Key(std::string_view name) { return NameField(name, 12); }

// A text as a settings block holds it: its length byte, its characters.
inline std::string BlockText(std::string_view s) {
  return std::string(1, static_cast<char>(s.size())) + std::string(s);
}

// One 180-byte user-file record.
std::string UserRecord(std::string_view name_field, uint8_t privilege);

// Bytes of an area file SYSTEMnn.BBS (at least the 45 that are read).
std::string AreaFileBytes(uint8_t privilege, std::string_view msg_path_with_backslash);

struct Message {
  std::string from = "Sysop";
  std::string to;
  std::string subject = "Hello";
  std::string date = "01 Jan 26  12:00:00";
  uint16_t attribute = 0;
  std::string text = "Hello there.\r";
  // When not empty: used as the 190 header bytes (padded/cut to 190).
  std::string raw_header;
  // When true: text is written as given with no NUL terminator added.
  bool raw_text = false;
};

// A message to `to`, with the given attribute and the rest as above.
inline Message MessageTo(std::string_view to, uint16_t attribute = 0) {
  Message m;
  m.to = std::string(to);
  m.attribute = attribute;
  return m;
}

// The bytes of a stored message: a 190-byte header, the text, a NUL.
std::string MessageBytes(const Message& m);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class Board {
 public:
  Board();
  ~Board();

  const std::string& root() const { return dir_.path(); }
  // Host path of a path relative to the root ("OPUS/USER.BBS").
  std::string Host(std::string_view rel) const;

  void WriteFile(std::string_view rel, std::string_view bytes) const;
  std::string ReadFile(std::string_view rel) const;
  bool Exists(std::string_view rel) const;
  void MakeDir(std::string_view rel) const;
  void Remove(std::string_view rel) const;

  // OPUS/USER.BBS from (name, privilege) pairs.
  void SetUsers(const std::vector<std::pair<std::string, uint8_t>>& users) const;
  // OPUS/SYSTEMnn.BBS (or file_name) for an area whose messages lie in
  // OPUS/<dir>; the directory is made too.
  void AddArea(int number, std::string_view dir, uint8_t privilege = 0xFE,
               std::string_view file_name = {}) const;
  // OPUS/<dir>/<number>.MSG
  void AddMessage(std::string_view dir, int number, const Message& m) const;
  // OPUS/<dir>/Dir.BBS
  void SetDirBbs(std::string_view dir, std::string_view text) const;
  // OPUS/LASTUSE<letter>.BBS as a user record of the given name.
  void SetLastUser(char letter, std::string_view name_field) const;

 private:
  TempDir dir_;
  std::string old_drive_;
  bool had_drive_ = false;
};

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
  bool timed_out = false;  // killed at the deadline of RunProgramWithin
};

// Runs a program with arguments in a directory, stdin fed from input,
// extra environment variables set (an empty value removes the variable).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& input = {},
                     const std::map<std::string, std::string>& env = {});

// As RunProgram, but a program that has not ended by the deadline is
// killed (timed_out): a run that would hang fails its test instead.
RunResult RunProgramWithin(int deadline_seconds, const std::string& program,
                           const std::vector<std::string>& args, const std::string& cwd,
                           const std::string& input = {},
                           const std::map<std::string, std::string>& env = {});

// As RunProgramWithin, with file modes binding even for root: a root run
// gives up the capabilities that override them, so a read-only file or
// directory is read-only to it as to any sysop.  Exit code 125 when they
// cannot be given up.
RunResult RunProgramHonouringModes(int deadline_seconds, const std::string& program,
                                   const std::vector<std::string>& args, const std::string& cwd,
                                   const std::map<std::string, std::string>& env = {});

// Runs a command line through /bin/sh in the current directory, for the
// tools a test drives (tmux, a linter); killed at the deadline.
RunResult RunShell(const std::string& command, int deadline_seconds = 60);

// The code RunProgramHonouringModes gives when modes cannot be made to bind.
inline constexpr int kModesCannotBind = kChildRefused;

// build/vl3, build/getvl3 and friends.
std::string BuiltProgram(const std::string& name);

// Copies build/<name> into dir (mode kept) and returns the copy's path.
std::string CopyProgram(const std::string& name, const std::string& dir);

// Overwrites bytes of a program file's configuration block (section
// ".vl3cfg" or ".getvl3cfg") at offset within the block.
void PatchBlock(const std::string& program, const std::string& section, size_t offset,
                std::string_view bytes);

// A screen written by VL3_SCREEN_DUMP: glyphs (one UTF-8 string per
// cell), attributes, cursor and beep count.
struct ScreenDump {
  std::vector<std::vector<std::string>> cells;  // [row 0..24][column 0..79]
  std::vector<std::vector<uint8_t>> attrs;
  int cursor_column = 0;
  int cursor_row = 0;
  int beeps = 0;
  bool ok = false;

  // Text of row (1-based) from column (1-based), count cells.
  std::string Text(int column, int row, int count) const;
  uint8_t Attr(int column, int row) const;
};
ScreenDump ReadScreenDump(const std::string& path);

}  // namespace testboard
