// SPDX-License-Identifier: MIT
// Settings carried between program files: exported as text and imported
// back, copied from one copy of a program to another (the upgrade path:
// a new program file, the old settings), and compared between a vl3 and
// the getvl3 beside it.
//
// Between copies of one program every setting carries but the title,
// which no program changes.  From vl3 to getvl3 only the reporter's
// settings carry, as the editor's hand-over carries them: each path cut
// to getvl3's 40 characters, with a warning naming each path that is cut.
// From getvl3 to vl3 nothing carries: getvl3 lacks most of vl3's
// settings, so a vl3 would be left half set.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/conf_fields.h"

namespace tools {

// A first line "# vl3 settings" (or getvl3) naming the program, then one
// "Name=Value" line for every setting but the title, in block order.
// Values are exact: a path's characters as stored (code page 437 as
// UTF-8; control bytes, a '%' and blanks at either end as %XX), flags
// yes/no, formats and colours as numbers, AreaList's slots in order with
// an empty item for an empty slot ("3,,12").
std::string ExportSettings(const ProgramSettings& settings);

// Takes such text into *to; lines may also be written by hand, under the
// first line, which is required (blank lines before it aside): blank
// lines and lines starting with '#' are skipped.  Settings that do not
// carry into to's program are checked all the same.  A path is stored
// exactly as given (no editor rule); every value is checked first, and
// on any failure *error names the line and why, and *to is unchanged.
// Text without a single setting (empty, or the first line alone) is
// refused: "holds no setting"; text whose first line is not the header:
// "no "# vl3 settings" line first: not a settings export".
bool ImportSettings(std::string_view text, ProgramSettings* to, std::vector<std::string>* warnings,
                    std::string* error);

// Carries the settings of from into *to by the rules above.
bool CopySettings(const ProgramSettings& from, ProgramSettings* to,
                  std::vector<std::string>* warnings, std::string* error);

// The names of the reporter's settings in which getvl3 would not report
// as vl3 does: paths as DOS compares names (letter case aside), vl3's cut
// to getvl3's 40 characters as the hand-over cuts them.
std::vector<std::string> ReporterDifferences(const ProgramSettings& vl3,
                                             const ProgramSettings& getvl3);

// The value encoding of the export, both ways; false when text holds a
// character that code page 437 lacks (or bytes that are not UTF-8).
std::string EncodeExportText(std::string_view stored);
bool DecodeExportText(std::string_view text, std::string* stored);

}  // namespace tools
