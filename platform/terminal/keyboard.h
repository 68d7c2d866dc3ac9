// SPDX-License-Identifier: MIT
// Keyboard input.
//
// From a terminal (raw mode) keys are decoded from the terminal's
// sequences: CR and LF are Enter (13), 127 and 8 Backspace (8), a UTF-8
// character its code page 437 byte, an Esc with nothing after it within
// 50 ms is Esc (27), sequences that mean no DOS key are dropped.
// Otherwise every byte of standard input is a key, with ESC [ A..D and
// ESC O A..D as the arrows and LF as 13.  A key without a character gives
// 0, and the next call its DOS scan code (72 up, 80 down, 75 left, 77
// right, 71 Home, 79 End, 73 PgUp, 81 PgDn, 82 Ins, 83 Del, 59..68 F1..F10).
// The end of input takes the Ctrl-Break path, so a scripted run never hangs.
#pragma once
#include <cstddef>
#include <string>

namespace con {

int GetKey();

// Keys from standard input again, nothing pending (done by Init).
void ResetKeyboard();

// Line input at the cursor: the bytes 32 to 255 (not 127) are echoed and
// typed, Backspace deletes, Esc clears, Enter ends and moves down (CR LF);
// extended keys and other control keys do nothing.  At most 126
// characters are typed; the first keep of them are returned.
std::string ReadLine(size_t keep = 126);

// Feeds keys from a string instead of standard input (tests).  The end of
// the string is the end of input.  The first form decodes the bytes as
// standard input that is not a terminal, the second as a terminal's.
void SetKeySourceForTest(const std::string& keys);
void SetTerminalKeySourceForTest(const std::string& keys);
// Reads keys from the descriptor fd as from standard input (tests).
void SetKeyDescriptorForTest(int fd);

// The terminal's input mode while the program runs: keys one at a time,
// no echo, Ctrl-C still a break.  Off restores the mode found at start;
// it is also restored when the process exits.  Nothing happens when
// standard input is not a terminal.
void SetRawKeyboard(bool on);
bool RawKeyboard();

}  // namespace con
