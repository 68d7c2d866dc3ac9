// SPDX-License-Identifier: MIT
// The editor's flag, colour and area screens, reached from main menu
// entries 8, 9 and 10.  Each changes Config in memory and returns on Esc.
#pragma once

namespace config {

// Expects the menu's frame; the menu draws its box again afterwards.
void FlagsScreen();
// Expects rows 2 to 25 black; the menu draws its box again afterwards.
void ColourScreen();
// Uses rows 18 to 23 of the screen and blanks them when it ends.
void AreaListScreen();

}  // namespace config
