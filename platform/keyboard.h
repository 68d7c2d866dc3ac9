// Keyboard input.
//
// From a terminal (raw mode) keys are decoded from the terminal's
// sequences; otherwise every byte of standard input is a key, with
// ESC [ A..D and ESC O A..D as the arrows.  A key without a character gives
// 0, and the next call its DOS scan code (72 up, 80 down, 75 left, 77
// right, 71 Home, 79 End, 73 PgUp, 81 PgDn, 82 Ins, 83 Del, 59..68 F1..F10).
// The end of input takes the Ctrl-Break path, so a scripted run never hangs.
#pragma once
#include <cstddef>
#include <string>

namespace con {

int GetKey();

// Line input at the cursor: echoed, Backspace deletes, Esc clears, Enter
// ends and moves down.  At most 126 characters are typed; the first keep
// of them are returned.
std::string ReadLine(size_t keep = 126);

// Feeds keys from a string instead of standard input (tests).
void SetKeySourceForTest(const std::string& keys);

}  // namespace con
