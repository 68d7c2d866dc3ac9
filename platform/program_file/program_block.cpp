// SPDX-License-Identifier: MIT
#include "platform/program_file/program_block.h"

#include <elf.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/plain_file.h"

namespace dos {

namespace {

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Reads exactly n bytes at pos; a short read is 100, as for any file.
uint16_t ReadAt(int fd, uint64_t pos, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = pread(fd, p, n, static_cast<off_t>(pos));
    if (got < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (got == 0) return kReadPastEnd;
    p += got;
    pos += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return kOk;
}

uint16_t WriteAt(int fd, uint64_t pos, const void* buf, size_t n) {
  auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t put = pwrite(fd, p, n, static_cast<off_t>(pos));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno == ENOSPC ? kShortWrite : FromErrno(errno);
    }
    if (put == 0) return kShortWrite;
    p += put;
    pos += static_cast<uint64_t>(put);
    n -= static_cast<size_t>(put);
  }
  return kOk;
}

// The section lookup proper, on an open program file.  Every count and
// offset in the headers is checked against the file, so a damaged or
// foreign file gives 100 and never a read outside it.
uint16_t FindIn(int fd, const std::string& section, size_t size, uint64_t* offset) {
  struct stat st;
  if (fstat(fd, &st) != 0) return FromErrno(errno);
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);

  Elf64_Ehdr eh;
  if (file_size < sizeof eh || ReadAt(fd, 0, &eh, sizeof eh) != kOk) return kReadPastEnd;
  if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return kReadPastEnd;
  if (eh.e_shoff == 0 || eh.e_shentsize < sizeof(Elf64_Shdr)) return kReadPastEnd;

  auto read_header = [&](uint64_t index, Elf64_Shdr* sh) -> bool {
    uint64_t pos = eh.e_shoff + index * eh.e_shentsize;
    if (pos < eh.e_shoff || pos > file_size || file_size - pos < sizeof *sh) return false;
    return ReadAt(fd, pos, sh, sizeof *sh) == kOk;
  };

  // Very many sections move the count and the name table's index into
  // the first section header.
  uint64_t count = eh.e_shnum;
  uint64_t names_index = eh.e_shstrndx;
  if (count == 0 || names_index == SHN_XINDEX) {
    Elf64_Shdr first;
    if (!read_header(0, &first)) return kReadPastEnd;
    if (count == 0) count = first.sh_size;
    if (names_index == SHN_XINDEX) names_index = first.sh_link;
  }
  if (count == 0 || names_index >= count || count > file_size / eh.e_shentsize) return kReadPastEnd;

  Elf64_Shdr names;
  if (!read_header(names_index, &names) || names.sh_type != SHT_STRTAB) return kReadPastEnd;
  if (names.sh_offset > file_size || names.sh_size > file_size - names.sh_offset)
    return kReadPastEnd;
  std::vector<char> table(names.sh_size);
  if (!table.empty() && ReadAt(fd, names.sh_offset, table.data(), table.size()) != kOk)
    return kReadPastEnd;

  for (uint64_t i = 1; i < count; ++i) {
    Elf64_Shdr sh;
    if (!read_header(i, &sh)) return kReadPastEnd;
    if (sh.sh_name >= table.size()) continue;
    const char* name = table.data() + sh.sh_name;
    size_t room = table.size() - sh.sh_name;
    if (strnlen(name, room) != section.size() || memcmp(name, section.data(), section.size()) != 0)
      continue;
    // The block must lie in the file whole and be exactly the section.
    if (sh.sh_type != SHT_PROGBITS || sh.sh_size != size) return kReadPastEnd;
    if (sh.sh_offset > file_size || size > file_size - sh.sh_offset) return kReadPastEnd;
    *offset = sh.sh_offset;
    return kOk;
  }
  return kReadPastEnd;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// As DOS tells them apart: a missing file is 2, a missing directory 3.
uint16_t Missing(const std::string& host_path, int err) {
  if (err != ENOENT) return FromErrno(err);
  struct stat st;
  return stat(DirectoryOf(host_path).c_str(), &st) == 0 ? kFileNotFound : kPathNotFound;
}

// A FIFO or a device given as the program file must not hold the run up.
uint16_t OpenFile(const std::string& host_path, int flags, int* fd) {
  const uint16_t rc = OpenPlainFileAt(AT_FDCWD, host_path.c_str(), flags, fd);
  return rc == kFileNotFound ? Missing(host_path, ENOENT) : rc;
}

// The superuser passes every permission check, so for it a file (or
// directory) counts as writable only when some write bit is set: the
// read-only attribute of a DOS file, as the sysop meant it.
bool MayWrite(const std::string& path, const struct stat& st, int mode) {
  if (geteuid() == 0) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0) return true;
    errno = EACCES;
    return false;
  }
  return access(path.c_str(), mode) == 0;
}

// Every failure but a file that holds no such block (100, no system
// failure) is noted with the system's reason (err, the errno the failure
// left), for the message that names it.
uint16_t Noted(const char* action, const std::string& path, uint16_t rc, int err) {
  if (rc != kOk && rc != kReadPastEnd) NoteFailure(action, path, path, rc, err);
  return rc;
}

// Copies the whole of from into to.
uint16_t CopyContents(int from, int to, uint64_t size) {
  std::vector<char> buf(1 << 16);
  uint64_t pos = 0;
  while (pos < size) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - pos));
    uint16_t rc = ReadAt(from, pos, buf.data(), n);
    if (rc != kOk) return rc;
    rc = WriteAt(to, pos, buf.data(), n);
    if (rc != kOk) return rc;
    pos += n;
  }
  return kOk;
}

uint16_t FindBlock(const std::string& host_path, const std::string& section, size_t size,
                   uint64_t* offset) {
  int raw;
  uint16_t rc = OpenFile(host_path, O_RDONLY, &raw);
  if (rc != kOk) return rc;
  Fd fd(raw);
  return FindIn(fd.fd, section, size, offset);
}

uint16_t ReadBlock(const std::string& host_path, const std::string& section, void* block,
                   size_t size) {
  int raw;
  uint16_t rc = OpenFile(host_path, O_RDONLY, &raw);
  if (rc != kOk) return rc;
  Fd fd(raw);
  uint64_t offset = 0;
  rc = FindIn(fd.fd, section, size, &offset);
  if (rc != kOk) return rc;
  return ReadAt(fd.fd, offset, block, size);
}

// Fills a new file beside target from source (size bytes, then the block
// at offset when block is given), gives it mode, and renames it over
// target.  The temporary file is gone again on every failure.
uint16_t ReplaceWithCopy(int source, uint64_t size, mode_t mode, const struct stat* owner,
                         const std::string& target, uint64_t offset, const void* block,
                         size_t block_size) {
  const std::string dir = DirectoryOf(target);
  std::string name = target.substr(target.rfind('/') + 1);
  std::string tmpl = dir + "/." + name + ".XXXXXX";
  std::vector<char> temp_name(tmpl.begin(), tmpl.end());
  temp_name.push_back('\0');
  int traw = mkostemp(temp_name.data(), O_CLOEXEC);
  if (traw < 0) return errno == ENOENT ? kPathNotFound : kAccessDenied;
  Fd temp(traw);

  uint16_t rc = CopyContents(source, temp.fd, size);
  if (rc == kOk && block != nullptr) rc = WriteAt(temp.fd, offset, block, block_size);
  if (rc == kOk && fchmod(temp.fd, mode & 07777) != 0) rc = FromErrno(errno);
  if (rc == kOk && owner != nullptr) {
    // Keeps the owner when we may; otherwise the copy is ours, as one made
    // by hand would be.
    [[maybe_unused]] int owned = fchown(temp.fd, owner->st_uid, owner->st_gid);
  }
  if (rc == kOk && fsync(temp.fd) != 0) rc = FromErrno(errno);
  if (rc == kOk && close(temp.Release()) != 0) rc = FromErrno(errno);
  if (rc == kOk && rename(temp_name.data(), target.c_str()) != 0) rc = FromErrno(errno);
  if (rc != kOk) {
    unlink(temp_name.data());
    return rc;
  }
  ForgetListingOf(target);
  // The new entry itself must reach the disk too.
  int draw = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (draw >= 0) {
    fsync(draw);
    close(draw);
  }
  return kOk;
}

uint16_t WriteBlock(const std::string& host_path, const std::string& section, const void* block,
                    size_t size) {
  // The rename replaces the directory entry, so it must be the file's own
  // entry and not a link to it.
  char real[PATH_MAX];
  if (!realpath(host_path.c_str(), real)) return Missing(host_path, errno);
  const std::string path = real;

  int raw;
  uint16_t rc = OpenFile(path, O_RDONLY, &raw);
  if (rc != kOk) return rc;
  Fd original(raw);
  struct stat st;
  if (fstat(original.fd, &st) != 0) return FromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;

  // Both refusals come before anything is written.
  const std::string dir = DirectoryOf(path);
  struct stat dir_st;
  if (stat(dir.c_str(), &dir_st) != 0) return FromErrno(errno);
  if (!MayWrite(path, st, W_OK) || !MayWrite(dir, dir_st, W_OK | X_OK)) return kAccessDenied;

  uint64_t offset = 0;
  rc = FindIn(original.fd, section, size, &offset);
  if (rc != kOk) return rc;

  return ReplaceWithCopy(original.fd, static_cast<uint64_t>(st.st_size), st.st_mode, &st, path,
                         offset, block, size);
}

uint16_t CopyFile(const std::string& from, const std::string& to) {
  int raw;
  uint16_t rc = OpenFile(from, O_RDONLY, &raw);
  if (rc != kOk) return rc;
  Fd source(raw);
  struct stat st;
  if (fstat(source.fd, &st) != 0) return FromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  const std::string dir = DirectoryOf(to);
  struct stat dir_st;
  if (stat(dir.c_str(), &dir_st) != 0) return Missing(to, errno);
  if (!S_ISDIR(dir_st.st_mode)) return kPathNotFound;
  if (!MayWrite(dir, dir_st, W_OK | X_OK)) return kAccessDenied;
  return ReplaceWithCopy(source.fd, static_cast<uint64_t>(st.st_size), st.st_mode, nullptr, to, 0,
                         nullptr, 0);
}

}  // namespace

// errno is cleared first, so that a refusal of our own (a file that is
// not a plain one) is not explained by an errno left from before.

uint16_t FindProgramBlock(const std::string& host_path, const std::string& section, size_t size,
                          uint64_t* offset) {
  errno = 0;
  const uint16_t rc = FindBlock(host_path, section, size, offset);
  return Noted("read", host_path, rc, errno);
}

uint16_t ReadProgramBlock(const std::string& host_path, const std::string& section, void* block,
                          size_t size) {
  errno = 0;
  const uint16_t rc = ReadBlock(host_path, section, block, size);
  return Noted("read", host_path, rc, errno);
}

uint16_t WriteProgramBlock(const std::string& host_path, const std::string& section,
                           const void* block, size_t size) {
  errno = 0;
  const uint16_t rc = WriteBlock(host_path, section, block, size);
  return Noted("write", host_path, rc, errno);
}

uint16_t CopyProgramFile(const std::string& from, const std::string& to) {
  errno = 0;
  const uint16_t rc = CopyFile(from, to);
  const int err = errno;
  return Noted("copy", from + " to " + to, rc, err);
}

}  // namespace dos
