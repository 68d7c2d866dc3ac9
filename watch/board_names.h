// SPDX-License-Identifier: MIT
// Which of the board's files an entry name is.  Names come from the
// directory as the board (or DOS inside an emulator) wrote them: any
// letter case.
#pragma once
#include <optional>
#include <string>

namespace watch {

// The board line whose last-caller file this is: 'R' for LASTUSER.BBS,
// the upper-cased character n for LASTUSEn.BBS.  None for other names and
// for characters no program takes as a task: G (the reporter reads it as
// R) and anything but letters and digits.
std::optional<char> LineOfLastCallerFile(const std::string& name);

// A board line as the programs take it from the command line: one letter
// or digit, not G; upper-cased.
std::optional<char> LineFromWord(const std::string& word);

// "<n>.MSG": a stored message the indexer reads (numbered 1 to 9998).
bool IsMessageFileName(const std::string& name);
// "SYSTEM*.BBS": an area file.
bool IsAreaFileName(const std::string& name);
// Equal ignoring the case of ASCII letters, as DOS compares names.
bool SameDosName(const std::string& a, const std::string& b);

}  // namespace watch
