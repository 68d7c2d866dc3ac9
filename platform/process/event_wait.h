// SPDX-License-Identifier: MIT
// Waiting for the first of: a directory report, a signal, a deadline.
#pragma once
#include <cstdint>

#include "platform/process/file_watch.h"
#include "platform/process/signals.h"

namespace dos {

// Milliseconds of a clock that only moves forward (not the time of day).
int64_t MonotonicMs();

// Returns when watch or signals have something to read, or after
// timeout_ms (negative: no deadline).
void WaitForReports(const FileWatch& watch, const SignalInbox& signals, int timeout_ms);

}  // namespace dos
