#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/failure_note.h"
#include "platform/runtime.h"

namespace dos {

namespace {

// In microseconds: whole milliseconds would let a wait end up to one
// short of its deadline.
int64_t NowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SleepUs(int64_t us) {
  struct timespec ts {
    static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000
  };
  nanosleep(&ts, nullptr);
}

// Never through a symbolic link (creating the lock file must not make a
// file elsewhere), never blocking on a FIFO, and only a plain file.
int OpenLockFile(const std::string& host, bool create, int* err) {
  int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd;
  do {
    fd = ::open(host.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *err = EACCES;
    return -1;
  }
  return fd;
}

// Whether the open lock file is held elsewhere; a shared lock taken and
// given back at once, so a waiting writer is held up for no longer than
// this call.
bool HeldElsewhere(int fd) {
  int rc;
  do {
    rc = flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return false;
}

}  // namespace

uint16_t FileLock::Acquire(const std::string& dos_path, int64_t wait_ms) {
  Release();
  std::string host;
  uint16_t rc = ResolveForCreate(dos_path, &host);
  if (rc != kOk) {
    NoteFailure("lock", dos_path, host, rc, errno);
    return rc;
  }
  int err = 0;
  int fd = OpenLockFile(host, true, &err);
  // The lock file may be new: a listing of its directory taken before
  // would not show it.
  ForgetListingOf(host);
  if (fd < 0) {
    NoteFailure("lock", dos_path, host, FromErrno(err), err);
    return FromErrno(err);
  }
  // Polled rather than a blocking flock: the wait has a deadline and
  // Ctrl-Break must still end it.  The pause grows from 1 ms so that a
  // short hold costs the waiter little.
  const int64_t deadline = NowUs() + (wait_ms > 0 ? wait_ms : 0) * 1000;
  int64_t pause = 1000;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      err = errno;
      ::close(fd);
      NoteFailure("lock", dos_path, host, FromErrno(err), err);
      return FromErrno(err);
    }
    if (rt::BreakPending()) {
      ::close(fd);
      rt::CheckBreak();
    }
    const int64_t left = deadline - NowUs();
    if (left <= 0) {
      ::close(fd);
      NoteFailure("lock", dos_path, host, kLockViolation,
                  "held by another process for " + std::to_string((wait_ms + 999) / 1000) + " s");
      return kLockViolation;
    }
    SleepUs(pause < left ? pause : left);
    if (pause < 25000) pause *= 2;
  }
  fd_ = fd;
  return kOk;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the open file gives the lock back.
  ::close(fd_);
  fd_ = -1;
}

bool LockIsHeld(const std::string& dos_path) {
  std::string host;
  if (ResolvePath(dos_path, &host) != kOk) return false;
  int err = 0;
  int fd = OpenLockFile(host, false, &err);
  if (fd < 0) return false;
  bool held = HeldElsewhere(fd);
  ::close(fd);
  return held;
}

}  // namespace dos
