// SPDX-License-Identifier: MIT
#include "platform/process/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos {

namespace {

void SleepMs(int ms) {
  struct timespec ts {
    ms / 1000, (ms % 1000) * 1000000L
  };
  nanosleep(&ts, nullptr);
}

void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenAt(int dir_fd, const std::string& name, int flags) {
  int fd;
  do {
    fd = ::openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string OpenFailure(int err) {
  if (err == ELOOP) return "it is a symbolic link";
  if (err == EISDIR) return "it is a directory";
  return std::strerror(err);
}

// The id the file names: digits at its start, else 0.
int PidIn(int fd) {
  char buf[16] = {};
  const ssize_t got = ::pread(fd, buf, sizeof buf - 1, 0);
  long pid = 0;
  for (ssize_t i = 0; i < got && buf[i] >= '0' && buf[i] <= '9'; ++i) {
    pid = pid * 10 + (buf[i] - '0');
    if (pid > 0x3fffffff) return 0;
  }
  return static_cast<int>(pid);
}

// 0: locked; EWOULDBLOCK: held elsewhere; else the errno.
int TryLock(int fd, int how) {
  int rc;
  do {
    rc = flock(fd, how | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

InstanceLock::Outcome InstanceLock::Take(const std::string& host_path, int* holder,
                                         std::string* reason) {
  Release();
  *holder = 0;
  std::string dir, name;
  SplitPath(host_path, &dir, &name);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    *reason = std::strerror(errno);
    return Outcome::kRefused;
  }
  const auto refuse = [&](int fd, const std::string& why) {
    if (fd >= 0) ::close(fd);
    ::close(dir_fd);
    *reason = why;
    return Outcome::kRefused;
  };
  // A holder that has just locked may not have written its id yet, and
  // a look from outside holds a shared lock for a moment: both are waited
  // for, briefly.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = OpenAt(dir_fd, name, O_RDWR | O_CREAT);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      // Another account's file, or a read-only directory: it can still
      // tell whether someone holds it.
      const int err = errno;
      fd = OpenAt(dir_fd, name, O_RDONLY);
      if (fd < 0) return refuse(-1, OpenFailure(err));
      struct stat st;
      if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(fd, "not a plain file");
      if (TryLock(fd, LOCK_SH) == EWOULDBLOCK) {
        *holder = PidIn(fd);
        if (*holder == 0 && attempt < 99) {
          ::close(fd);
          SleepMs(10);
          continue;
        }
        ::close(fd);
        ::close(dir_fd);
        return Outcome::kHeld;
      }
      return refuse(fd, OpenFailure(err));
    }
    if (fd < 0) return refuse(-1, OpenFailure(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(fd, "not a plain file");
    const int rc = TryLock(fd, LOCK_EX);
    if (rc == EWOULDBLOCK) {
      *holder = PidIn(fd);
      ::close(fd);
      if (attempt < 99 && (*holder == 0 || attempt < 20)) {
        SleepMs(10);
        continue;
      }
      ::close(dir_fd);
      return Outcome::kHeld;
    }
    if (rc != 0) return refuse(fd, std::strerror(rc));
    struct stat named;
    if (fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, st)) {
      // Deleted or replaced before it was ours.
      ::close(fd);
      continue;
    }
    // Written through, the id would land in whatever else bears the file.
    if (st.st_nlink != 1) return refuse(fd, "it has another name (a hard link)");
    const std::string id = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size()))
      return refuse(fd, std::strerror(errno));
    ::close(dir_fd);
    fd_ = fd;
    return Outcome::kTaken;
  }
  return refuse(-1, "it was replaced again and again");
}

void InstanceLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool InstanceLock::Holds(const std::string& host_path) const {
  struct stat mine, named;
  return fd_ >= 0 && fstat(fd_, &mine) == 0 && lstat(host_path.c_str(), &named) == 0 &&
         SameFile(mine, named);
}

InstanceLockLook LookAtInstanceLock(const std::string& host_path) {
  InstanceLockLook look;
  const int fd = OpenAt(AT_FDCWD, host_path, O_RDONLY);
  if (fd < 0) {
    if (errno != ENOENT) {
      look.state = InstanceLockLook::State::kUnknown;
      look.reason = OpenFailure(errno);
    }
    return look;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    look.state = InstanceLockLook::State::kUnknown;
    look.reason = "not a plain file";
  } else {
    look.pid = PidIn(fd);
    const int rc = TryLock(fd, LOCK_SH);
    if (rc == EWOULDBLOCK) {
      look.state = InstanceLockLook::State::kHeld;
    } else if (rc != 0) {
      look.state = InstanceLockLook::State::kUnknown;
      look.reason = std::strerror(rc);
    }
  }
  ::close(fd);  // gives the shared lock back
  return look;
}

int OwnProcessId() { return static_cast<int>(getpid()); }

}  // namespace dos
