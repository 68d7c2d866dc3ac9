// SPDX-License-Identifier: MIT
// DOS result codes as the programs see them.  Every file and directory
// service of this layer reports one of these; 0 is success.
#pragma once
#include <cstdint>

namespace dos {

inline constexpr uint16_t kOk = 0;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kInvalidFormat = 11;
inline constexpr uint16_t kBadDrive = 15;
inline constexpr uint16_t kNoMoreFiles = 18;
// A lock that another process holds and did not give up in time.
inline constexpr uint16_t kLockViolation = 33;
inline constexpr uint16_t kReadPastEnd = 100;
inline constexpr uint16_t kShortWrite = 101;
inline constexpr uint16_t kFileNotOpen = 103;
inline constexpr uint16_t kDiskWriteProtected = 150;
inline constexpr uint16_t kDiskNotReady = 152;
inline constexpr uint16_t kDiskSeekError = 156;
inline constexpr uint16_t kDiskWriteFault = 159;
inline constexpr uint16_t kDiskReadFault = 160;
inline constexpr uint16_t kDiskFailure = 162;

// Maps a POSIX errno value onto the nearest DOS code.
uint16_t FromErrno(int err);

}  // namespace dos
