// SPDX-License-Identifier: MIT
#include "platform/process/file_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace dos {

namespace {

// Close-after-write rather than every write: a tosser writes a message in
// many pieces, and a half-written last-caller file must not start a report.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

WatchStatus FromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return WatchStatus::kMissing;
    case ENOSPC: return WatchStatus::kWatchLimit;
    case EMFILE: return WatchStatus::kInstanceLimit;
    case EACCES:
    case EPERM: return WatchStatus::kDenied;
    default: return WatchStatus::kFailed;
  }
}

}  // namespace

std::string WatchTarget(const std::string& host_dir) {
  char real[PATH_MAX];
  struct stat st;
  if (realpath(host_dir.c_str(), real) == nullptr || stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
    return std::string();
  return real;
}

bool ReadFileStamp(const std::string& host_path, FileStamp* stamp) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  stamp->inode = static_cast<int64_t>(st.st_ino);
  stamp->size = static_cast<int64_t>(st.st_size);
  stamp->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp->ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

WatchStatus FileWatch::Open() {
  if (fd_ >= 0) return WatchStatus::kOk;
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return FromErrno(errno);
  return WatchStatus::kOk;
}

WatchStatus FileWatch::Add(const std::string& host_dir, int* watch) {
  if (fd_ < 0) return WatchStatus::kFailed;
  int wd = inotify_add_watch(fd_, host_dir.c_str(), kMask);
  if (wd < 0) return FromErrno(errno);
  *watch = wd;
  return WatchStatus::kOk;
}

void FileWatch::Remove(int watch) {
  if (fd_ >= 0 && watch >= 0) inotify_rm_watch(fd_, watch);
}

void FileWatch::Drain(std::vector<DirEvent>* events) {
  if (fd_ < 0) return;
  alignas(struct inotify_event) char buf[64 * 1024];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      struct inotify_event ev;
      std::memcpy(&ev, buf + at, sizeof ev);
      const char* name = buf + at + sizeof ev;
      size_t room = static_cast<size_t>(n - at) - sizeof ev;
      size_t len = ev.len <= room ? ev.len : room;
      at += static_cast<ssize_t>(sizeof ev + ev.len);
      DirEvent out;
      out.watch = ev.wd;
      // The kernel pads the name with NULs.
      out.name.assign(name, strnlen(name, len));
      if (ev.mask & IN_Q_OVERFLOW) {
        out.watch = -1;
        out.kind = DirEvent::kOverflow;
      } else if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        out.kind = DirEvent::kDirectoryGone;
        out.name.clear();
      } else if (ev.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
        out.kind = DirEvent::kWritten;
      } else if (ev.mask & IN_CREATE) {
        out.kind = DirEvent::kCreated;
      } else if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) {
        out.kind = DirEvent::kRemoved;
      } else {
        continue;
      }
      events->push_back(std::move(out));
    }
  }
}

}  // namespace dos
