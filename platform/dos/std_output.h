// SPDX-License-Identifier: MIT
// Standard output and standard error as plain byte streams, for the small
// tools (vl3show, vl3conf) that print text they have made safe themselves:
// glyphs as UTF-8, and escape sequences only the ones they generated.
// Everything a board file holds still goes through a renderer first.
//
// Every write to either stream, the console's included, is checked: the
// first failure of each (a full disk behind a redirection, a closed pipe)
// is kept with the system's reason, so that the end of the run can say it
// and fail (programs/checked_end.h) instead of ending as if all was said.
#pragma once
#include <string>
#include <string_view>

namespace con {

bool StandardOutputIsTerminal();

// Writes everything, or notes the failure as above.
void WriteStandardOutput(std::string_view bytes);
void WriteStandardError(std::string_view bytes);

// Inside the platform layer: writes all of bytes to a descriptor, waiting
// out a non-blocking terminal; false when the stream refused them (errno
// says why).  A failure on standard output or standard error is noted.
bool WriteAllToDescriptor(int fd, std::string_view bytes);

// The system's reason for the first failed write to the stream in this
// run; empty while every write went through.
std::string StandardOutputFailure();
std::string StandardErrorFailure();

// A failure of standard output that the run has already reported (as its
// run-time error): the end of the run does not say it a second time.
void MarkStandardOutputFailureSaid();
bool StandardOutputFailureSaid();

// The very end of a run: the stream is closed (a duplicate of it, so it
// stays usable), which is where a network file system reports a write it
// took but could not keep; a failure of the close is noted as one of a
// write.
void CloseStandardOutput();
void CloseStandardError();

// Forgets the failures (tests; done by con::ResetForTest).
void ResetStandardStreamsForTest();

}  // namespace con
