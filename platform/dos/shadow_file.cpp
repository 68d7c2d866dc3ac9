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

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/plain_file.h"

namespace dos {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string SharedShadowPath(const std::string& host_path) { return host_path + ".$$$"; }

ShadowFile::~ShadowFile() {
  if (fd_ < 0) return;
  // Runs while a failure ends the run: nothing here notes a failure over
  // the one the run ends with.  A report cut short is not left behind.
  if (own_)
    ::unlink(shadow_.c_str());
  else
    (void)!::ftruncate(fd_, 0);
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

// The file's own shadow, when no other run is writing it.  Whoever
// holds its lock may change it with the file; so the lock counts only
// while the name still names the inode locked.
uint16_t ShadowFile::OpenShared() {
  shadow_ = SharedShadowPath(host_);
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = -1;
    if (OpenPlainFileAt(AT_FDCWD, shadow_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, &fd) != kOk)
      return kAccessDenied;
    ForgetListingOf(shadow_);
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return kAccessDenied;
    }
    if (::fstat(fd, &held) == 0 && ::lstat(shadow_.c_str(), &named) == 0 && SameFile(held, named)) {
      // Left with something in it by a run that was killed.
      if (held.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return kAccessDenied;
      }
      fd_ = fd;
      own_ = false;
      return kOk;
    }
    ::close(fd);
  }
  return kAccessDenied;
}

uint16_t ShadowFile::OpenOwn() {
  RemoveStaleShadows(host_);
  shadow_ = host_ + "." + std::to_string(static_cast<long>(::getpid()));
  int fd = -1;
  uint16_t rc =
      OpenPlainFileAt(AT_FDCWD, shadow_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, &fd);
  if (rc != kOk) {
    NoteFailure("create", dos_path_ + " (its shadow)", shadow_, rc, errno);
    return rc;
  }
  ForgetListingOf(shadow_);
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
  const bool file_there = ::lstat(host_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (file_there) {
    struct stat now {};
    if (::fstat(fd_, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
      (void)!::fchown(fd_, old.st_uid, old.st_gid);
    (void)!::fchmod(fd_, old.st_mode & 07777);
  }
  // The exchange, done while the lock is held, leaves the file's former
  // inode (emptied as the report began) as the next shadow.  Where the
  // file system cannot exchange, or there is no plain file to exchange
  // with (none yet, a link, a directory), a rename does it.
  // A former file that still holds something (not emptied first) is
  // emptied once it is the shadow, under its lock, so that no report
  // lingers beside the file.
  int former = -1;
  if (file_there && !own_ && old.st_size > 0) {
    struct stat held {};
    if (OpenPlainFileAt(AT_FDCWD, host_.c_str(), O_RDWR | O_NOFOLLOW, &former) == kOk &&
        (::fstat(former, &held) != 0 || !SameFile(held, old) ||
         ::flock(former, LOCK_EX | LOCK_NB) != 0)) {
      ::close(former);
      former = -1;
    }
  }
  int moved = -1;
  if (file_there && !own_)
    moved = ::renameat2(AT_FDCWD, shadow_.c_str(), AT_FDCWD, host_.c_str(), RENAME_EXCHANGE);
  const bool exchanged = moved == 0;
  if (moved != 0) moved = ::rename(shadow_.c_str(), host_.c_str());
  const int err = errno;
  if (former >= 0) {
    if (exchanged) (void)!::ftruncate(former, 0);
    ::close(former);
  }
  ForgetListingOf(host_);
  if (moved != 0) {
    const uint16_t rc = FromErrno(err);
    NoteFailure("rename", shadow_ + " to " + dos_path_, shadow_ + " to " + host_, rc, err);
    return rc;
  }
  ::close(fd_);
  fd_ = -1;
  return kOk;
}

void RemoveStaleShadows(const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "./" : host_path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const pid_t self = ::getpid();
  bool removed = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry.size() <= name.size() + 1 || entry[name.size()] != '.' ||
        !SameIgnoringAsciiCase(entry.substr(0, name.size()), name))
      continue;
    const std::string_view digits = entry.substr(name.size() + 1);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
    if (pid == self || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    const std::string path = dir + std::string(entry);
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      removed = true;
  }
  ::closedir(d);
  if (removed) ForgetListingOf(host_path);
}

}  // namespace dos
