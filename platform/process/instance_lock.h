// SPDX-License-Identifier: MIT
// One running copy of a daemon per lock file: the copy that holds the
// kernel's lock (flock) on the file is the one that runs.  The lock goes
// with the process however it ends, so a killed copy never keeps the next
// one out; the file itself stays, holding the last holder's process id
// for the next one's message and for a look from outside.
//
// The file is a plain file of its own in the directory: opened without
// following a symbolic link, refused when it has another name (a hard
// link), created readable and writable by its owner only, and locked only
// while the name still leads to the file opened (one deleted or replaced
// meanwhile is opened again).
#pragma once
#include <string>

namespace dos {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Outcome {
    kTaken,    // this process runs; its id is in the file
    kHeld,     // another process holds it
    kRefused,  // the file cannot be used (*reason says why)
  };
  // Takes the lock on the file host_path (created when missing) and
  // writes this process's id into it.  kHeld: *holder is the id the file
  // names (0 when it names none yet).
  Outcome Take(const std::string& host_path, int* holder, std::string* reason);
  void Release();
  bool Held() const { return fd_ >= 0; }
  // True when host_path is the file this lock holds (under any name).
  bool Holds(const std::string& host_path) const;

 private:
  int fd_ = -1;
};

struct InstanceLockLook {
  enum class State {
    kFree,     // no process holds it (or there is no such file)
    kHeld,     // a process holds it
    kUnknown,  // the file cannot be looked at (reason)
  };
  State state = State::kFree;
  int pid = 0;  // the id the file names: the holder's, or the last one's
  std::string reason;
};

// Looks at the lock on host_path without taking it (a shared lock taken
// and given back at once, so a copy starting meanwhile is not kept out
// for long).
InstanceLockLook LookAtInstanceLock(const std::string& host_path);

// This process's id, as a lock file names it.
int OwnProcessId();

}  // namespace dos
