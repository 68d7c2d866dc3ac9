// SPDX-License-Identifier: MIT
// VL3's command shell: the main sequence, the start-up screen, the usage
// text, positioned text and the abort path.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Which command the exit-time log entry names (actlog mode numbers).
extern uint8_t RunMode;
// The message Abort keeps for the log entry.
extern std::string AbortMessage;

// SetForeground(colour), MoveCursor(column, row), then the text.
void WriteAt(int column, int row, int colour, std::string_view text);

// Prints the message and "<title> ABORTED", keeps the message for the
// log, and ends the program with exit code 0 (under VL3_STRICT_EXIT=1 the
// process ends with rt::kStrictAbort).
[[noreturn]] void Abort(const std::string& message);

// The command targets; the programs' main block fills them.
struct Commands {
  void (*init_indexer)() = nullptr;
  void (*compile)() = nullptr;
  void (*update)() = nullptr;
  void (*get_mail)() = nullptr;
  void (*config_editor)() = nullptr;
};

// The command word from the first argument: cut to 8, a..z upper-cased.
std::string CommandWord(const std::string& arg);

// What of the command line the command word's command does not take, one
// text each for standard error: a command word cut to its 8 letters
// (INSTALLBIOS acts as INSTALLB), a line number that COMPILE, INSTALL or
// INSTALLB pass over, UPDATE's words after its line number and a line
// number of which UPDATE takes only the first letter.  args: the command
// line's words from the command word on.  Nothing for GETMAIL (its entry
// says its own) and for a word that shows the usage text.
std::vector<std::string> PassedOverWords(const std::vector<std::string>& args);

// VL3's main sequence (the body run by rt::RunProgram).
void MainSequence(const Commands& commands);

void ShowLogo();
void ShowUsage();
void MainExitHandler();

// Where "Getvl3.exe" may be, in the order tried: that name
// case-insensitively in the current directory, getvl3 there, getvl3 beside
// VL3's own program file.
std::vector<std::string> CompanionCandidates();

// Runs the first candidate that starts with the tail "Install" and says
// whether one did.  A file that is no Linux program (a GETVL3.EXE left
// from the DOS board) is passed over.
bool RunCompanionInstall();

}  // namespace shell
