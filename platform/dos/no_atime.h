// SPDX-License-Identifier: MIT
// Reading a board file leaves its access time alone where the kernel lets
// us: a nightly COMPILE reads every message header of the board, and an
// access-time update for each costs about a fifth of the scan.
//
// O_NOATIME is refused (EPERM) for files the process does not own.  The
// first refusal turns it off for the rest of the run, silently, and that
// open is made again without it.
#pragma once

namespace dos {

// O_NOATIME while it has not been refused, else 0: added to the flags of
// every open made only to read.
int NoAtimeFlag();

// An open with O_NOATIME in its flags failed with EPERM.
void DropNoAtime();

}  // namespace dos
