// SPDX-License-Identifier: MIT
// One index writer at a time.  COMPILE and UPDATE each hold the writer
// lock from before they read anything until both index files are in
// place; a second run waits for the first and then works on the pair the
// first one wrote, so two board lines that update at once both land.
#pragma once
#include <cstdint>

#include "platform/dos/file_lock.h"

namespace indexer {

// How long a writer waits for another before it gives up.
inline constexpr int kWriterWaitSeconds = 120;

class IndexWriterLock {
 public:
  // Waits for the lock; aborts when another writer keeps it past the
  // deadline.  Without an OutputPath directory there is no pair to guard:
  // the run goes on unlocked and meets its own ending there.  A lock file
  // that is not a plain file ends the run with a run-time error: going on
  // unlocked would let writers meet.
  IndexWriterLock();
  IndexWriterLock(const IndexWriterLock&) = delete;
  IndexWriterLock& operator=(const IndexWriterLock&) = delete;

 private:
  dos::FileLock lock_;
};

// kWriterWaitSeconds, or VL3_LOCK_WAIT_SECONDS when set (for tests).
int WriterWaitSeconds();

}  // namespace indexer
