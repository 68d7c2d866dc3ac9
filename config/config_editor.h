// SPDX-License-Identifier: MIT
// VL3's full-screen configuration editor.
#pragma once
#include <array>
#include <string_view>

namespace config {

// Edits Config in memory; Enter at the closing prompt runs the save
// sequence.  Returns with the whole screen as window, cleared, in the
// text attribute it started with.
void RunConfigEditor();

// Keys as the menus see them.
enum : int { kKeyEnter = 13, kKeyEsc = 27, kKeyUp = 72, kKeyDown = 80 };

// The menu box: columns 25 to 53, rows 5 to 16 of the screen.
inline constexpr int kBoxLeft = 25, kBoxTop = 5, kBoxRight = 53, kBoxBottom = 16;

using MenuLabels = std::array<std::string_view, 10>;

// Blanks rows 2 to 24 and draws the box with the first count labels, label
// n at box column 3, box row n + 1.  Leaves the box as the window.
void DrawMenuBox(int count, const MenuLabels& labels);

// 455 Hz for 34 ms.
void Beep();

// Puts the cursor on the box's top-left cell (the one cell is cleared in
// light grey on light grey) and leaves the box as the window.
void ParkCursor();

// A key; for a key without a character, its scan code.
int ReadMenuKey();

// Writes a blank, the text, a blank and the fill at (column, row).
void WriteBar(int column, int row, std::string_view text, std::string_view fill = {});

}  // namespace config
