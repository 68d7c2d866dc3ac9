// DOS result codes as the programs see them.  Every file and directory
// service of this layer reports one of these; 0 is success.
#pragma once
#include <cstdint>

namespace dos {

enum : uint16_t {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kBadDrive = 15,
  kNoMoreFiles = 18,
  kReadPastEnd = 100,
  kShortWrite = 101,
  kFileNotOpen = 103,
  kDiskWriteProtected = 150,
  kDiskNotReady = 152,
  kDiskSeekError = 156,
  kDiskWriteFault = 159,
  kDiskReadFault = 160,
  kDiskFailure = 162,
};

// Maps a POSIX errno value onto the nearest DOS code.
uint16_t FromErrno(int err);

}  // namespace dos
