// SPDX-License-Identifier: MIT
// The four layouts of the mail list in a program's own settings, for the
// sysop to choose from: each rendered as the caller would see it, for one
// sample caller with mail in two areas.
#pragma once
#include <string>

#include "tools/conf_fields.h"

namespace tools {

// The sample: area 5 ("General chat") messages 12 and 15 (15 marked, so
// listed as r15), area 7 ("Sysop") message 3; the board's name code shows
// as [name].  The program's own format is marked "(this program's)".
// Terminal form carries the colours; plain form none.
std::string RenderFormatSamples(const ProgramSettings& settings, bool terminal);

}  // namespace tools
