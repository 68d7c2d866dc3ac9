// SPDX-License-Identifier: MIT
// A word for the sysop whose path lost its backslashes on the way in.
//
// A shell takes a backslash in an unquoted word as an escape and drops
// it: vl3conf OutputPath=C:\OPUS\VL3 typed as it stands arrives as
// C:OPUSVL3.  That is still a path DOS would take (OPUSVL3 in drive C's
// current directory), so it is stored as given; but a drive letter that is
// not followed by a backslash is almost always such a loss.
#pragma once
#include <string>
#include <string_view>

#include "config/settings.h"

namespace tools {

// The warning for a value of setting that looks eaten by the shell, or
// empty: a path setting whose value is a drive letter, a colon and then
// anything but a backslash or slash.
std::string ShellEatenWarning(const config::Setting& setting, std::string_view value);

}  // namespace tools
