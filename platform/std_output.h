// Standard output and standard error as plain byte streams, for the small
// tools (vl3show, vl3conf) that print text they have made safe themselves:
// glyphs as UTF-8, and escape sequences only the ones they generated.
// Everything a board file holds still goes through a renderer first.
#pragma once
#include <string_view>

namespace con {

bool StandardOutputIsTerminal();

// Writes everything; a failing stream (a full disk behind a redirection)
// is given up on quietly, the tools have nothing better to do with it.
void WriteStandardOutput(std::string_view bytes);
void WriteStandardError(std::string_view bytes);

// Inside the platform layer: writes all of bytes to a descriptor, waiting
// out a non-blocking terminal; false when the stream refused them.
bool WriteAllToDescriptor(int fd, std::string_view bytes);

}  // namespace con
