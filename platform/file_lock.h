// Advisory locks between processes, on a lock file named by a DOS path.
//
// The lock belongs to the open file, not to its name: the lock file is
// created once and never removed, so every process that opens it locks the
// same file.  The lock goes with the process, however that ends (a killed
// holder frees it at once).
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
  // Returns 0, kLockViolation when the wait ran out, or the code of the
  // failed open.  Ctrl-Break ends the wait as it ends everything else.
  uint16_t Acquire(const std::string& dos_path, int64_t wait_ms);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True while some process holds the lock on the file.  Only looks: a
// reader that must not wait for writers uses this to tell a writer's
// half-done work from what a dead writer left behind.
bool LockIsHeld(const std::string& dos_path);

}  // namespace dos
