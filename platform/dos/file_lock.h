// SPDX-License-Identifier: MIT
// Advisory locks between processes, on a lock file named by a DOS path.
//
// The lock is taken on two things: the lock file, and the directory that
// holds it.  The file is what older runs and callers look at.  The
// directory is what keeps the lock whole: a lock file can be deleted or
// replaced while it is held, and the next process would then lock a new
// file beside the holder, but the directory cannot go while it holds
// anything.  Either may be held by any account that can open it for
// reading; the file is created readable by its owner only, the directory
// is as the sysop made it.  A lock goes with the process however that
// ends (a killed holder frees it at once).
#pragma once
#include <cstdint>
#include <string>

namespace dos {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens (creating it when missing) the lock file and takes the lock for
  // this process alone, waiting up to wait_ms for whoever holds it.
  // Returns 0, kLockViolation when the wait ran out (the failure noted
  // names the holder where the system tells), kPathNotFound when the
  // directory is not there, kAccessDenied when the name is not a plain
  // file (a link, a FIFO, a directory), or the code of the failed open.
  // Ctrl-Break ends the wait as it ends everything else.
  uint16_t Acquire(const std::string& dos_path, int64_t wait_ms);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int dir_fd_ = -1;
};

// True while some process holds the lock (on the file or on its
// directory).  Only looks: a reader that must not wait for writers uses
// this to tell a writer's half-done work from what a dead writer left
// behind.
bool LockIsHeld(const std::string& dos_path);

}  // namespace dos
