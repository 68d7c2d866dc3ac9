// SPDX-License-Identifier: MIT
#include "platform/dos/file_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"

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

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// The directory that holds host and the name in it.
void SplitHostPath(const std::string& host, std::string* dir, std::string* name) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = host;
  } else {
    *dir = slash == 0 ? "/" : host.substr(0, slash);
    *name = host.substr(slash + 1);
  }
}

int OpenDirectory(const std::string& dir, int* err) {
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) *err = errno;
  return fd;
}

// A lock file is a plain file reached without a link: creating it must not
// make a file elsewhere, and a FIFO must not block.  Anything else standing
// under its name is refused, never taken for a missing file: a writer that
// went on unlocked because of it would meet another at work.
constexpr int kNotPlain = -1;

int OpenLockFileAt(int dir_fd, const std::string& name, bool create, int* err) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd;
  do {
    // Readable by the owner only: anyone who can open it can hold it.
    fd = ::openat(dir_fd, name.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ELOOP: the name is a symbolic link; EISDIR: a directory (O_CREAT).
    *err = errno == ELOOP || errno == EISDIR ? kNotPlain : errno;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *err = kNotPlain;
    return -1;
  }
  return fd;
}

// Whether the name in the directory is still the file open as fd: one
// deleted or replaced before it was locked is no lock at all.
bool StillNamed(int dir_fd, const std::string& name, int fd) {
  struct stat named, open;
  if (fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (fstat(fd, &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// 0 when the lock is taken, 1 while someone else holds it, else the errno.
int TryLock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK || errno == EINTR) return 1;
  return errno;
}

// Whether the open file is held elsewhere; a shared lock taken and given
// back at once, so a waiting writer is held up for no longer than this
// call.
bool HeldElsewhere(int fd) {
  int rc;
  do {
    rc = flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return false;
}

// A process's own name for itself, which it may choose: only printable
// ASCII of it goes into the message.
std::string ProcessName(int pid) {
  std::string name;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, f) != nullptr) name = buf;
    std::fclose(f);
  }
  while (!name.empty() && name.back() == '\n') name.pop_back();
  for (char& c : name)
    if (c < 0x20 || c > 0x7e) c = '?';
  return name;
}

std::string ProcessOwner(int pid) {
  struct stat st;
  if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return "";
  struct passwd pw, *found = nullptr;
  char buf[1024];
  if (getpwuid_r(st.st_uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr) {
    std::string user = found->pw_name;
    for (char& c : user)
      if (c < 0x20 || c > 0x7e) c = '?';
    return user;
  }
  return std::to_string(st.st_uid);
}

// The process that holds the flock on the open file, from the kernel's
// list of locks; 0 when it does not say (no /proc, another PID namespace).
int HolderOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  FILE* f = std::fopen("/proc/locks", "re");
  if (f == nullptr) return 0;
  // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF"; a process
  // waiting for a lock has a line with "->" after the number.
  int same_inode = 0, exact = 0;
  char line[256];
  while (exact == 0 && std::fgets(line, sizeof line, f) != nullptr) {
    char kind[16];
    int pid = 0;
    unsigned major_no = 0, minor_no = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &major_no, &minor_no,
                    &inode) != 5)
      continue;
    if (std::strcmp(kind, "FLOCK") != 0 || pid <= 0 || inode != st.st_ino) continue;
    if (major_no == major(st.st_dev) && minor_no == minor(st.st_dev))
      exact = pid;
    else if (same_inode == 0)
      // A stacked file system may report another device than stat does.
      same_inode = pid;
  }
  std::fclose(f);
  return exact != 0 ? exact : same_inode;
}

// "held by process 4242 (vl3) of user sysop for 120 s", or "held by
// another process ..." when the system does not say who.
std::string HeldBy(int fd, bool directory, int64_t wait_ms) {
  std::string who = "another process";
  if (const int pid = HolderOf(fd); pid > 0) {
    who = "process " + std::to_string(pid);
    const std::string name = ProcessName(pid), owner = ProcessOwner(pid);
    if (!name.empty()) who += " (" + name + ")";
    if (!owner.empty()) who += " of user " + owner;
  }
  return std::string(directory ? "its directory held by " : "held by ") + who + " for " +
         std::to_string((wait_ms + 999) / 1000) + " s";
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
  std::string dir, name;
  SplitHostPath(host, &dir, &name);
  int err = 0;
  int dir_fd = OpenDirectory(dir, &err);
  if (dir_fd < 0) {
    rc = err == ENOENT ? kPathNotFound : FromErrno(err);
    NoteFailure("lock", dos_path, host, rc, err);
    return rc;
  }
  const auto fail = [&](int* fd, uint16_t code, int e) {
    CloseFd(fd);
    CloseFd(&dir_fd);
    if (e == kNotPlain)
      NoteFailure("lock", dos_path, host, code, "not a plain file");
    else
      NoteFailure("lock", dos_path, host, code, e);
    return code;
  };
  // Polled rather than a blocking flock: the wait has a deadline and
  // Ctrl-Break must still end it.  The pause grows from 1 ms so that a
  // short hold costs the waiter little.
  const int64_t deadline = NowUs() + (wait_ms > 0 ? wait_ms : 0) * 1000;
  int64_t pause = 1000;
  int fd = -1;
  bool file_locked = false;
  for (;;) {
    int waiting_on = -1;
    if (fd < 0) {
      fd = OpenLockFileAt(dir_fd, name, true, &err);
      // The lock file may be new: a listing of its directory taken before
      // would not show it.
      ForgetListingOf(host);
      if (fd < 0) {
        if (err == kNotPlain) return fail(&fd, kAccessDenied, err);
        return fail(&fd, err == ENOENT ? kPathNotFound : FromErrno(err), err);
      }
    }
    if (!file_locked) {
      const int r = TryLock(fd);
      if (r == 0 && StillNamed(dir_fd, name, fd)) {
        file_locked = true;
      } else if (r == 0) {
        // Deleted or replaced before it was ours: lock what stands now.
        CloseFd(&fd);
      } else if (r == 1) {
        waiting_on = fd;
      } else {
        return fail(&fd, FromErrno(r), r);
      }
    }
    // The file alone does not keep out a writer that came after it was
    // deleted; the directory does.
    if (file_locked) {
      const int r = TryLock(dir_fd);
      if (r == 0) break;
      if (r != 1) return fail(&fd, FromErrno(r), r);
      waiting_on = dir_fd;
    }
    if (rt::BreakPending()) {
      CloseFd(&fd);
      CloseFd(&dir_fd);
      rt::CheckBreak();
    }
    const int64_t left = deadline - NowUs();
    if (left <= 0 && waiting_on >= 0) {
      const std::string held = HeldBy(waiting_on, waiting_on == dir_fd, wait_ms);
      CloseFd(&fd);
      CloseFd(&dir_fd);
      NoteFailure("lock", dos_path, host, kLockViolation, held);
      return kLockViolation;
    }
    if (waiting_on < 0) {
      // Replaced again and again before it could be locked.
      if (left <= 0) return fail(&fd, kLockViolation, EAGAIN);
      continue;
    }
    SleepUs(pause < left ? pause : left);
    if (pause < 25000) pause *= 2;
  }
  fd_ = fd;
  dir_fd_ = dir_fd;
  return kOk;
}

void FileLock::Release() {
  // Closing the only descriptor of an open file gives its lock back.
  CloseFd(&dir_fd_);
  CloseFd(&fd_);
}

bool LockIsHeld(const std::string& dos_path) {
  std::string host;
  const uint16_t rc = ResolvePath(dos_path, &host);
  // A lock file deleted while a writer holds it leaves the directory held.
  if (rc != kOk && rc != kFileNotFound) return false;
  std::string dir, name;
  SplitHostPath(host, &dir, &name);
  int err = 0;
  int dir_fd = OpenDirectory(dir, &err);
  if (dir_fd < 0) return false;
  bool held = HeldElsewhere(dir_fd);
  if (!held) {
    int fd = OpenLockFileAt(dir_fd, name, false, &err);
    if (fd >= 0) held = HeldElsewhere(fd);
    CloseFd(&fd);
  }
  CloseFd(&dir_fd);
  return held;
}

}  // namespace dos
