// SPDX-License-Identifier: MIT
// Text that reaches the sysop's terminal: paths and names come from
// settings, directories and the command line, so control bytes are shown
// as ^X and never sent as they are.
#pragma once
#include <string>
#include <string_view>

namespace watch {

std::string Printable(std::string_view text);

struct WallClock;
// A line of the watcher's log: the date and time, then the text.
std::string Stamped(const WallClock& clock, const std::string& text);

}  // namespace watch
