// SPDX-License-Identifier: MIT
// The settings of a vl3 or getvl3 program file as vl3conf shows and sets
// them: each setting of the list (config/settings.h) with its name, the
// editor's label for it, its value as text, and the editor's rules for
// what may be stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/companion_config.h"
#include "config/config_block.h"
#include "config/settings.h"

namespace tools {

using ProgramKind = config::Program;

struct ProgramSettings {
  ProgramKind kind = ProgramKind::kVl3;
  config::ConfigBlock vl3{};
  config::CompanionConfig getvl3{};

  // The block of the program the settings are of.
  const void* Block() const;
  void* Block();
};

// The settings a program file of that kind is shipped with.
ProgramSettings InitialSettings(ProgramKind kind);

// "vl3" or "getvl3".
std::string_view ProgramName(ProgramKind kind);

// Reads the block of whichever program the file is.  0, or the DOS code
// of the failure (100: a file that carries neither block).
uint16_t LoadProgramSettings(const std::string& host_path, ProgramSettings* settings);
// Writes the block back with the editor's safe write.
uint16_t SaveProgramSettings(const std::string& host_path, const ProgramSettings& settings);

bool SameSettings(const ProgramSettings& a, const ProgramSettings& b);

// Every setting in block order, one line each:
// "OutputPath = C:\OPUS   (Output Files Destination)".
std::vector<std::string> DescribeSettings(const ProgramSettings& settings);
// The line of one field (name as in the table, any letter case); empty
// when the program has no such field.
std::string DescribeField(const ProgramSettings& settings, std::string_view name);
// The field's own spelling, or empty.
std::string CanonicalFieldName(ProgramKind kind, std::string_view name);
// The program's setting of that name in any letter case, or nullptr.
const config::Setting* FindSettingOf(ProgramKind kind, std::string_view name);

// One setting's value as an assignment takes it back: a path as UTF-8
// (control bytes shown as ^X), yes or no (any byte but 0 is yes), the
// number of a format or colour, the area numbers of AreaList in slot
// order ("3,7,12").  The setting must be one of the program's.
std::string SettingValue(const ProgramSettings& settings, const config::Setting& setting);
// Sets one setting from such a value, by the editor's rules.  On failure
// *error says why (without the name) and nothing changes.
bool SetSetting(ProgramSettings* settings, const config::Setting& setting, std::string_view value,
                std::string* error);

// One "Field=Value".  On failure *error says why and nothing changes.
bool ApplyAssignment(ProgramSettings* settings, std::string_view assignment, std::string* error);

// UTF-8 to code page 437; false with *bad set for a character the code
// page lacks or a control character.
bool ToCp437(std::string_view utf8, std::string* out, std::string* bad);

// The path entry's rule: ASCII letters upper-cased, a final ".BBS" cut
// (the fields hold names without extension; a directory that only ends
// in BBS keeps it).  The text is taken as UTF-8 and stored in code page
// 437.  Refused: fewer than 2 characters (where the editor silently keeps
// the old value), more than capacity after the rule, control characters
// and characters the code page lacks.
bool StorePathEntry(std::string_view typed, size_t capacity, std::string* stored,
                    std::string* error);

}  // namespace tools
