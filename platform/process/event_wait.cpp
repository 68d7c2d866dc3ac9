// SPDX-License-Identifier: MIT
#include "platform/process/event_wait.h"

#include <poll.h>
#include <time.h>

namespace dos {

int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WaitForReports(const FileWatch& watch, const SignalInbox& signals, int timeout_ms) {
  struct pollfd fds[2] = {{watch.descriptor(), POLLIN, 0}, {signals.descriptor(), POLLIN, 0}};
  // EINTR and the like simply end the wait early; the caller looks again.
  poll(fds, 2, timeout_ms);
}

}  // namespace dos
