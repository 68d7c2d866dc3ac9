// SPDX-License-Identifier: MIT
#include "platform/dos/dir_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/plain_file.h"

namespace dos {

DirFiles::DirFiles(const std::string& dos_dir) : dos_dir_(dos_dir) {
  std::string host;
  if (ResolvePath(dos_dir, &host) != kOk) return;
  do {
    fd_ = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
}

DirFiles::~DirFiles() {
  if (fd_ >= 0) ::close(fd_);
}

uint16_t DirFiles::ReadHead(const std::string& name, void* buf, size_t n, size_t* got,
                            uint16_t* read_rc) {
  *got = 0;
  *read_rc = kOk;
  int fd = -1;
  uint64_t size = 0;
  uint16_t rc = fd_ >= 0 ? OpenPlainFileAt(fd_, name.c_str(), O_RDONLY, &fd, &size) : kFileNotFound;
  if (rc == kFileNotFound && fd_ >= 0) {
    // Tossers write their names in lower case.
    std::string lower = name;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower != name) rc = OpenPlainFileAt(fd_, lower.c_str(), O_RDONLY, &fd, &size);
  }
  if (rc == kFileNotFound) {
    // Another letter case, or a directory that did not resolve: the whole
    // path as any open takes it.
    File f;
    rc = f.OpenRead(dos_dir_ + "\\" + name);
    if (rc != kOk) return rc;
    *read_rc = f.Read(buf, n, got);
    f.Close();
    return kOk;
  }
  if (rc != kOk) return rc;
  // As far as the file goes: no read that only finds its end.
  const size_t want = size < n ? static_cast<size_t>(size) : n;
  auto* p = static_cast<char*>(buf);
  while (*got < want) {
    ssize_t r = ::read(fd, p + *got, want - *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      *read_rc = errno == EIO ? kDiskReadFault : FromErrno(errno);
      break;
    }
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  ::close(fd);
  return kOk;
}

}  // namespace dos
