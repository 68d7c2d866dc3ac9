// SPDX-License-Identifier: MIT
#include "platform/dos/dos_error.h"

#include <cerrno>

namespace dos {

uint16_t FromErrno(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EEXIST: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOEXEC: return kInvalidFormat;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // DOS reports a full disk as a write that moved fewer bytes.
      return kShortWrite;
    case ENXIO:
    case ENODEV: return kDiskNotReady;
    case ESPIPE: return kDiskSeekError;
    default: return kDiskFailure;
  }
}

}  // namespace dos
