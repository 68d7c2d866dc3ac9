// SPDX-License-Identifier: MIT
#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/plain_file.h"

namespace dos {

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The directory entry itself when it is a symbolic link, else false.
bool IsSymbolicLink(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

uint16_t File::Replace(const std::string& dos_path) {
  const uint16_t rc = Create(dos_path);
  if (rc != kOk) return rc;
  // The mark goes with the first close of the descriptor that emptied the
  // file: a second one, opened on the same (still empty) file, writes it
  // as any other file is written, out to the disk later.  Should the name
  // no longer be that file, the one emptied stays in hand.
  int second = -1;
  if (OpenPlainFileAt(AT_FDCWD, host_path_.c_str(), O_RDWR | O_NOFOLLOW, &second) != kOk)
    return kOk;
  struct stat emptied, reopened;
  if (fstat(fd_, &emptied) == 0 && fstat(second, &reopened) == 0 &&
      emptied.st_dev == reopened.st_dev && emptied.st_ino == reopened.st_ino &&
      reopened.st_size == 0) {
    ::close(fd_);
    fd_ = second;
  } else {
    ::close(second);
  }
  return kOk;
}

uint16_t File::OpenWith(const std::string& dos_path, int flags, Intent intent) {
  std::string host;
  const uint16_t rc = OpenAt(dos_path, flags, intent, &host);
  if (rc != kOk) {
    const int err = errno;
    NoteFailure(intent == Intent::kExisting ? "open" : "create", dos_path, host, rc, err);
    return rc;
  }
  dos_path_ = dos_path;
  return kOk;
}

uint16_t File::OpenAt(const std::string& dos_path, int flags, Intent intent,
                      std::string* host_out) {
  if (fd_ >= 0) Close();
  const bool create = intent != Intent::kExisting;
  int fd = -1;
  // A bare name in the current directory that exists as given (the scan's
  // "12.MSG") is opened at once: one system call per message on a large
  // board, and the plain-file check.  Anything else goes through the
  // case-insensitive resolution.
  // Files the programs write never follow a symbolic link: a link planted
  // where a display, index or log file goes would have a run as root
  // overwrite whatever it points to.
  const bool writes = create || (flags & O_APPEND) != 0;
  const int no_follow = writes ? O_NOFOLLOW : 0;
  bool bare = !create && !dos_path.empty() && dos_path.find_first_of("\\/:") == std::string::npos &&
              dos_path != "..";
  if (bare) {
    *host_out = dos_path;
    uint16_t rc = OpenPlainFileAt(AT_FDCWD, dos_path.c_str(), flags | no_follow, &fd);
    if (rc != kOk && no_follow != 0 && IsSymbolicLink(dos_path)) return kAccessDenied;
    if (rc == kOk) {
      fd_ = fd;
      host_path_ = dos_path;
      return kOk;
    }
    // Anything but a missing name is the answer; a missing one may still
    // exist in another letter case.
    if (rc != kFileNotFound) return rc;
  }
  std::string& host = *host_out;
  uint16_t rc = create ? ResolveForCreate(dos_path, &host) : ResolvePath(dos_path, &host);
  if (rc != kOk) return rc;
  rc = OpenPlainFileAt(AT_FDCWD, host.c_str(), flags | no_follow, &fd);
  if (rc != kOk && no_follow != 0 && IsSymbolicLink(host)) {
    if (intent != Intent::kReplace) return kAccessDenied;
    // A file that is created afresh takes the link's place; what the
    // link points to is left alone.
    if (unlink(host.c_str()) != 0) return FromErrno(errno);
    rc = OpenPlainFileAt(AT_FDCWD, host.c_str(), (flags & ~O_TRUNC) | O_EXCL | O_NOFOLLOW, &fd);
  }
  if (create) ForgetListingOf(host);
  if (rc != kOk) return rc;
  fd_ = fd;
  host_path_ = host;
  return kOk;
}

uint16_t File::Noted(const char* action, uint16_t rc) const {
  if (rc != kOk) NoteFailure(action, dos_path_, host_path_, rc, errno);
  return rc;
}

uint16_t File::OpenRead(const std::string& dos_path) {
  return OpenWith(dos_path, O_RDONLY, Intent::kExisting);
}

size_t File::Peek(const std::string& dos_path, void* buf, size_t n) {
  File f;
  std::string host;
  if (f.OpenAt(dos_path, O_RDONLY, Intent::kExisting, &host) != kOk) return 0;
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(f.fd_, static_cast<char*>(buf) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return 0;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

uint16_t File::OpenReadWrite(const std::string& dos_path) {
  return OpenWith(dos_path, O_RDWR, Intent::kExisting);
}

uint16_t File::OpenInPlace(const std::string& dos_path) {
  std::string host;
  const uint16_t rc = OpenAt(dos_path, O_RDWR | O_NOFOLLOW, Intent::kExisting, &host);
  const int err = errno;
  // O_NOFOLLOW's ELOOP is a link of the name, not a path that loops.
  if (rc != kOk) {
    const uint16_t code = IsSymbolicLink(host) ? kAccessDenied : rc;
    NoteFailure("open", dos_path, host, code, err);
    return code;
  }
  dos_path_ = dos_path;
  return kOk;
}

bool File::Identity(FileIdentity* id) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  *id = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_nlink)};
  return true;
}

uint16_t File::Create(const std::string& dos_path) {
  return OpenWith(dos_path, O_RDWR | O_CREAT | O_TRUNC, Intent::kReplace);
}

uint16_t File::CreateNew(const std::string& dos_path) {
  return OpenWith(dos_path, O_RDWR | O_CREAT | O_EXCL, Intent::kNew);
}

uint16_t File::OpenAppend(const std::string& dos_path) { return AppendWith(dos_path, false); }

uint16_t File::CreateForAppend(const std::string& dos_path) { return AppendWith(dos_path, true); }

uint16_t File::AppendWith(const std::string& dos_path, bool create) {
  // O_APPEND makes every write land at the end in one piece, so lines that
  // two processes append at once never mix.
  uint16_t rc = OpenWith(dos_path, O_RDWR | O_APPEND | (create ? O_CREAT : 0),
                         create ? Intent::kAppend : Intent::kExisting);
  if (rc != kOk) return rc;
  struct stat st;
  if (fstat(fd_, &st) != 0) return Noted("open", FromErrno(errno));
  off_t size = st.st_size;
  off_t from = size > 128 ? size - 128 : 0;
  char tail[128];
  ssize_t got = pread(fd_, tail, static_cast<size_t>(size - from), from);
  if (got < 0) return Noted("open", FromErrno(errno));
  const void* mark = std::memchr(tail, 0x1A, static_cast<size_t>(got));
  if (mark != nullptr) {
    off_t cut = from + (static_cast<const char*>(mark) - tail);
    if (ftruncate(fd_, cut) != 0) return Noted("open", FromErrno(errno));
  }
  return kOk;
}

uint16_t File::Read(void* buf, size_t n, size_t* got) {
  *got = 0;
  if (fd_ < 0) return Noted("read", kFileNotOpen);
  char* p = static_cast<char*>(buf);
  while (*got < n) {
    ssize_t r = ::read(fd_, p + *got, n - *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Noted("read", errno == EIO ? kDiskReadFault : FromErrno(errno));
    }
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return kOk;
}

uint16_t File::ReadExact(void* buf, size_t n) {
  size_t got = 0;
  uint16_t rc = Read(buf, n, &got);
  if (rc != kOk) return rc;
  return got == n ? kOk : Noted("read", kReadPastEnd);
}

uint16_t File::Write(const void* buf, size_t n) {
  if (fd_ < 0) return Noted("write", kFileNotOpen);
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd_, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EIO) return Noted("write", kDiskWriteFault);
      // An open handle that refuses writes was opened for reading only.
      if (errno == EBADF) return Noted("write", kAccessDenied);
      return Noted("write", FromErrno(errno));
    }
    if (w == 0) return Noted("write", kShortWrite);
    done += static_cast<size_t>(w);
  }
  return kOk;
}

uint16_t File::Seek(uint64_t pos) {
  if (fd_ < 0) return Noted("seek in", kFileNotOpen);
  if (lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return Noted("seek in", FromErrno(errno));
  return kOk;
}

uint16_t File::Size(uint64_t* size) {
  if (fd_ < 0) return Noted("read", kFileNotOpen);
  struct stat st;
  if (fstat(fd_, &st) != 0) return Noted("read", FromErrno(errno));
  *size = static_cast<uint64_t>(st.st_size);
  return kOk;
}

uint16_t File::ReadLine(std::string* line, size_t max) {
  line->clear();
  if (fd_ < 0) return kFileNotOpen;
  off_t start = lseek(fd_, 0, SEEK_CUR);
  if (start < 0) return Noted("read", FromErrno(errno));
  char buf[512];
  off_t consumed = 0;
  bool any = false;
  for (;;) {
    size_t got = 0;
    uint16_t rc = Read(buf, sizeof buf, &got);
    if (rc != kOk) return rc;
    if (got == 0) break;
    any = true;
    size_t i = 0;
    for (; i < got; ++i) {
      char c = buf[i];
      if (c == '\r' || c == '\n' || c == 0x1A) break;
      if (line->size() < max) line->push_back(c);
    }
    consumed += static_cast<off_t>(i);
    if (i < got) {
      char c = buf[i];
      if (c == 0x1A) {
        // The end-of-file mark: nothing after it is text.
        lseek(fd_, start + consumed, SEEK_SET);
        return (line->empty() && consumed == 0) ? kReadPastEnd : kOk;
      }
      consumed += 1;
      if (c == '\r') {
        if (i + 1 < got) {
          if (buf[i + 1] == '\n') consumed += 1;
        } else {
          char next;
          size_t g2 = 0;
          if (Read(&next, 1, &g2) == kOk && g2 == 1 && next == '\n') consumed += 1;
        }
      }
      break;
    }
  }
  lseek(fd_, start + consumed, SEEK_SET);
  return any ? kOk : kReadPastEnd;
}

uint16_t File::Flush() {
  if (fd_ < 0) return Noted("write", kFileNotOpen);
  if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Noted("write", FromErrno(errno));
  return kOk;
}

uint16_t File::Close() {
  if (fd_ < 0) return Noted("close", kFileNotOpen);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return Noted("close", FromErrno(errno));
  return kOk;
}

uint16_t DeleteFile(const std::string& dos_path) {
  std::string host;
  uint16_t rc = ResolvePath(dos_path, &host);
  if (rc == kOk && unlink(host.c_str()) != 0) rc = FromErrno(errno);
  if (rc != kOk) {
    NoteFailure("delete", dos_path, host, rc, errno);
    return rc;
  }
  ForgetListingOf(host);
  return kOk;
}

uint16_t RenameFile(const std::string& from, const std::string& to) {
  std::string src, dst;
  uint16_t rc = ResolvePath(from, &src);
  if (rc == kOk) rc = ResolveForCreate(to, &dst);
  if (rc == kOk && rename(src.c_str(), dst.c_str()) != 0) rc = FromErrno(errno);
  if (rc != kOk) {
    const int err = errno;
    NoteFailure("rename", from + " to " + to,
                (src.empty() ? from : src) + " to " + (dst.empty() ? to : dst), rc, err);
    return rc;
  }
  ForgetListingOf(src);
  ForgetListingOf(dst);
  return kOk;
}

bool Exists(const std::string& dos_path) {
  std::string host;
  return ResolvePath(dos_path, &host) == kOk;
}

bool IsPlainFile(const std::string& dos_path) {
  std::string host;
  struct stat st {};
  return ResolvePath(dos_path, &host) == kOk && ::lstat(host.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

bool EntryIdentity(const std::string& dos_path, FileIdentity* id, bool* is_link) {
  std::string host;
  struct stat st {};
  if (ResolvePath(dos_path, &host) != kOk || ::lstat(host.c_str(), &st) != 0) return false;
  *id = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_nlink)};
  *is_link = S_ISLNK(st.st_mode);
  return true;
}

}  // namespace dos
