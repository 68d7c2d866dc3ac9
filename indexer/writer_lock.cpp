// SPDX-License-Identifier: MIT
#include "indexer/writer_lock.h"

#include <cstdlib>
#include <string>

#include "config/config_block.h"
#include "indexer/error_sites.h"
#include "indexer/index_files.h"
#include "indexer/index_records.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "shell/shell.h"

namespace indexer {

int WriterWaitSeconds() {
  const char* v = std::getenv("VL3_LOCK_WAIT_SECONDS");
  if (v == nullptr || *v == 0) return kWriterWaitSeconds;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end != 0 || n < 0 || n > 24 * 3600) return kWriterWaitSeconds;
  return static_cast<int>(n);
}

IndexWriterLock::IndexWriterLock() {
  const int wait = WriterWaitSeconds();
  const uint16_t rc = lock_.Acquire(IndexFilePath(kWriterLockFileName), int64_t{wait} * 1000);
  switch (rc) {
    case dos::kOk: return;
    case dos::kFileNotFound:
    case dos::kPathNotFound:
    case dos::kBadDrive:
      // No OutputPath: the run meets that where it writes, and reports it there.
      dos::ForgetFailure();
      return;
    case dos::kLockViolation:
      // Short enough for one line of the output window with the title.
      shell::Abort(config::Config.ProgramTitle.Get() +
                   " Index Files Locked by another Compile or Update");
    default: rt::RunError(rc, sites::kWriterLock);
  }
}

}  // namespace indexer
