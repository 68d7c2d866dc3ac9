// SPDX-License-Identifier: MIT
#include "platform/dos/shadow_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/plain_file.h"
#include "platform/dos/std_output.h"

namespace dos {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path still names the inode open as fd.  Under a lock on that
// inode the answer holds: every run changes a shadow's name only while it
// holds the shadow's lock.
bool NamesInode(const std::string& path, int fd) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

// A line on standard error about an entry met where a shadow is made.
// Paths come from settings: a control byte is shown as "?".
void Say(const std::string& before, const std::string& path, const std::string& after) {
  const std::string dos = ToDosView(path);
  std::string line = FailurePrefix() + ": " + before + " " +
                     (dos == path ? path : dos + " (" + path + ")") + after;
  con::WriteStandardError(TerminalSafe(std::move(line)) + "\n");
}

const char* WhatItIs(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// A descriptor of the plain file path to take a lock on, never through a
// link; -1 when there is none.  Read-only where the file may not be
// written: a lock needs no more.
int OpenToLock(const std::string& path) {
  int fd = -1;
  if (OpenPlainFileAt(AT_FDCWD, path.c_str(), O_RDWR | O_NOFOLLOW, &fd) == kOk) return fd;
  if (errno == EACCES && OpenPlainFileAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW, &fd) == kOk)
    return fd;
  return -1;
}

// Removes the shadow's name path that an earlier run left: a plain file
// only when no running report holds its lock; a link, FIFO, socket or
// device at once (removing a name never follows it), said on standard
// error.  A directory is left, and said when `say_directory`.  True when
// the name was removed.
bool RemoveLeftover(const std::string& path, bool say_directory) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    if (say_directory)
      Say("left", path,
          " alone: a directory stands where a display file's shadow is made; the report is written"
          " under another name");
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return false;
    Say("removed", path,
        std::string(": ") + WhatItIs(st.st_mode) +
            " stood where a display file's shadow is made; nothing was written through it");
    return true;
  }
  const int fd = OpenToLock(path);
  if (fd < 0) return false;
  const bool removed =
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesInode(path, fd) && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

// Makes path anew (never an entry already there: a link, or a hard link
// to another file) and locks it.  -1 with errno when it cannot; EEXIST
// when an entry is there.  Another run's clean-up may remove the new
// name before the lock is taken: then it is made again.
int CreateLocked(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = -1;
    if (OpenPlainFileAt(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, &fd) != kOk)
      return -1;
    ForgetListingOf(path);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesInode(path, fd)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

enum class Kind { kNone, kShared, kProcess };

// What entry is to the file `name`: its shadow "<name>.$$$", one named for
// a process ("<name>.<pid>", *pid set), or neither; in any letter case.
Kind ShadowKind(std::string_view entry, std::string_view name, pid_t* pid) {
  if (entry.size() <= name.size() + 1 || entry[name.size()] != '.' ||
      !SameIgnoringAsciiCase(entry.substr(0, name.size()), name))
    return Kind::kNone;
  const std::string_view tail = entry.substr(name.size() + 1);
  if (tail == "$$$") return Kind::kShared;
  if (tail.size() > 9 || tail.find_first_not_of("0123456789") != std::string_view::npos)
    return Kind::kNone;
  *pid = static_cast<pid_t>(std::stol(std::string(tail)));
  return Kind::kProcess;
}

std::pair<std::string, std::string> DirAndName(const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return {"./", host_path};
  return {host_path.substr(0, slash + 1), host_path.substr(slash + 1)};
}

// One listing of dir: the leftover shadows of the files names there
// removed (those named "$$$" only when `shared`).
void RemoveLeftoversIn(const std::string& dir, const std::vector<std::string>& names, bool shared) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::pair<std::string, Kind>> found;
  const pid_t self = ::getpid();
  while (const dirent* e = ::readdir(d)) {
    for (const std::string& name : names) {
      pid_t pid = 0;
      const Kind kind = ShadowKind(e->d_name, name, &pid);
      // A process that runs, or that this one cannot see (another user's:
      // EPERM), may still write its shadow.
      if ((kind == Kind::kShared && shared) || (kind == Kind::kProcess && pid != self && pid > 0 &&
                                                ::kill(pid, 0) != 0 && errno == ESRCH)) {
        found.emplace_back(dir + e->d_name, kind);
        break;
      }
    }
  }
  ::closedir(d);
  bool removed = false;
  for (const auto& [path, kind] : found)
    removed = RemoveLeftover(path, kind == Kind::kShared) || removed;
  if (removed) ForgetListingOf(dir + names.front());
}

// The file path stands for now, locked for replacing it: every run that
// puts a report in place holds the lock of the file it replaces while it
// does, so that two replacements never overlap (a rename between another
// run's lock and its exchange would swap that run's report into the
// shadow's name, where it would stay).  A lock is held for microseconds;
// one held longer (a stranger that may read the display file may lock it
// too) is waited for only a little, then the file is replaced unlocked,
// as a rename always could.  -1 when no plain file is there or its lock
// stays held; *st is the file locked.
int LockFileToReplace(const std::string& path, struct stat* st) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int fd = OpenToLock(path);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (NamesInode(path, fd) && ::fstat(fd, st) == 0) return fd;
    } else if (errno == EWOULDBLOCK) {
      ::usleep(1000);
    }
    ::close(fd);
  }
  return -1;
}

}  // namespace

std::string SharedShadowPath(const std::string& host_path) { return host_path + ".$$$"; }

ShadowFile::~ShadowFile() {
  if (fd_ < 0) return;
  // Runs while a failure ends the run: nothing here notes a failure over
  // the one the run ends with.  A report cut short is not left behind.
  if (in_place_)
    (void)!::ftruncate(fd_, 0);
  else if (NamesInode(shadow_, fd_))
    ::unlink(shadow_.c_str());
  ::close(fd_);
}

uint16_t ShadowFile::Open(const std::string& dos_path) {
  dos_path_ = dos_path;
  const uint16_t rc = ResolveForCreate(dos_path, &host_);
  if (rc != kOk) {
    NoteFailure("create", dos_path, host_, rc, errno);
    return rc;
  }
  if (OpenShared() == kOk) return kOk;
  const uint16_t own = OpenOwn();
  return own == kAccessDenied ? OpenInPlace() : own;
}

uint16_t ShadowFile::OpenInPlace() {
  int fd = -1;
  const uint16_t rc =
      OpenPlainFileAt(AT_FDCWD, host_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, &fd);
  if (rc != kOk) {
    NoteFailure("create", dos_path_, host_, rc, errno);
    return rc;
  }
  ForgetListingOf(host_);
  shadow_ = host_;
  fd_ = fd;
  in_place_ = true;
  return kOk;
}

// The file's own shadow, when no other run is writing it.  One that a
// killed run left is removed and made anew.
uint16_t ShadowFile::OpenShared() {
  shadow_ = SharedShadowPath(host_);
  int fd = CreateLocked(shadow_);
  if (fd < 0 && errno == EEXIST && RemoveLeftover(shadow_, true)) {
    ForgetListingOf(shadow_);
    fd = CreateLocked(shadow_);
  }
  if (fd < 0) return kAccessDenied;
  fd_ = fd;
  own_ = false;
  return kOk;
}

// Locked as well, for a clean-up that cannot tell whether the process
// runs (another PID namespace sharing the directory).
uint16_t ShadowFile::OpenOwn() {
  RemoveStaleShadows(host_);
  shadow_ = host_ + "." + std::to_string(static_cast<long>(::getpid()));
  int fd = CreateLocked(shadow_);
  // Named for this process, so no running report's: an earlier process
  // of the same number left it, or someone put it there.
  if (fd < 0 && errno == EEXIST && RemoveLeftover(shadow_, true)) {
    ForgetListingOf(shadow_);
    fd = CreateLocked(shadow_);
  }
  if (fd < 0) {
    const int err = errno;
    const uint16_t rc = FromErrno(err);
    NoteFailure("create", dos_path_ + " (its shadow)", shadow_, rc, err);
    return rc;
  }
  fd_ = fd;
  own_ = true;
  return kOk;
}

uint16_t ShadowFile::Write(const void* buf, size_t n) {
  if (fd_ < 0) return kFileNotOpen;
  const char* p = static_cast<const char*>(buf);
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(fd_, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int err = w == 0 ? ENOSPC : errno;
      const uint16_t rc = err == EIO ? kDiskWriteFault : FromErrno(err);
      NoteFailure("write", dos_path_, shadow_, rc, err);
      return rc;
    }
    done += static_cast<size_t>(w);
  }
  return kOk;
}

// The shadow and the locked former file change places; then the former
// file, under the shadow's name and still locked, is removed: no other
// run takes it for a leftover of its own meanwhile, and no other run
// replaces the display file in between.  False, with nothing changed,
// where the file system cannot exchange: a rename does it then.
bool ShadowFile::ExchangeAndRemoveFormer(int former) {
  if (::renameat2(AT_FDCWD, shadow_.c_str(), AT_FDCWD, host_.c_str(), RENAME_EXCHANGE) != 0)
    return false;
  // The report is in place; its lock is no longer needed by anyone.
  ::close(fd_);
  fd_ = -1;
  // Where the former file may not be removed (a sticky directory, the
  // file another user's), it at least keeps no report.
  if (!NamesInode(shadow_, former) || ::unlink(shadow_.c_str()) != 0) (void)!::ftruncate(former, 0);
  ForgetListingOf(shadow_);
  return true;
}

uint16_t ShadowFile::PutInPlace() {
  if (fd_ < 0) return kFileNotOpen;
  if (in_place_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
      const int err = errno;
      NoteFailure("close", dos_path_, host_, FromErrno(err), err);
      return FromErrno(err);
    }
    return kOk;
  }
  struct stat old {};
  const int former = LockFileToReplace(host_, &old);
  const bool file_there =
      former >= 0 || (::lstat(host_.c_str(), &old) == 0 && S_ISREG(old.st_mode));
  if (file_there) {
    struct stat now {};
    if (::fstat(fd_, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
      (void)!::fchown(fd_, old.st_uid, old.st_gid);
    (void)!::fchmod(fd_, old.st_mode & 07777);
  }
  // No plain file to change places with (none yet, a link, a
  // directory), or no exchange: a rename, which never follows a link.
  const bool exchanged = !own_ && former >= 0 && ExchangeAndRemoveFormer(former);
  const int err = exchanged || ::rename(shadow_.c_str(), host_.c_str()) == 0 ? 0 : errno;
  if (former >= 0) ::close(former);
  ForgetListingOf(host_);
  if (err != 0) {
    const uint16_t rc = FromErrno(err);
    NoteFailure("rename", shadow_ + " to " + dos_path_, shadow_ + " to " + host_, rc, err);
    return rc;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return kOk;
}

void RemoveStaleShadows(const std::string& host_path) {
  auto [dir, name] = DirAndName(host_path);
  RemoveLeftoversIn(dir, {name}, false);
}

void RemoveLeftoverShadows(const std::vector<std::string>& dos_paths) {
  std::vector<std::pair<std::string, std::vector<std::string>>> dirs;
  for (const std::string& dos_path : dos_paths) {
    std::string host;
    if (dos_path.empty() || ResolveForCreate(dos_path, &host) != kOk) continue;
    auto [dir, name] = DirAndName(host);
    auto it = dirs.begin();
    while (it != dirs.end() && it->first != dir) ++it;
    if (it == dirs.end()) it = dirs.insert(dirs.end(), {dir, {}});
    it->second.push_back(name);
  }
  for (const auto& [dir, names] : dirs) RemoveLeftoversIn(dir, names, true);
}

}  // namespace dos
