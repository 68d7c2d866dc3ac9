// SPDX-License-Identifier: MIT
#include "platform/dos/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_error.h"
#include "platform/dos/no_atime.h"

namespace dos {

uint16_t RequirePlainFile(int fd, uint64_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return FromErrno(errno);
  if (S_ISREG(st.st_mode)) {
    if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
    return kOk;
  }
  errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  return kAccessDenied;
}

uint16_t OpenPlainFileAt(int dir_fd, const char* name, int flags, int* fd, uint64_t* size) {
  *fd = -1;
  int f;
  // O_NOCTTY: a terminal device named like a board file must not become
  // the controlling terminal of a run started without one (cron).
  const bool reading = (flags & O_ACCMODE) == O_RDONLY && (flags & O_CREAT) == 0;
  for (;;) {
    const int atime = reading ? NoAtimeFlag() : 0;
    f = ::openat(dir_fd, name, flags | atime | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (f >= 0) break;
    if (errno == EPERM && atime != 0)
      DropNoAtime();
    else if (errno != EINTR)
      break;
  }
  if (f < 0) {
    // A FIFO opened for writing without a reader, or a device without its
    // hardware: no file either.
    if (errno == ENXIO || errno == ENODEV) return kAccessDenied;
    return FromErrno(errno);
  }
  if (uint16_t rc = RequirePlainFile(f, size); rc != kOk) {
    const int why = errno;
    ::close(f);
    errno = why;
    return rc;
  }
  *fd = f;
  return kOk;
}

}  // namespace dos
