// SPDX-License-Identifier: MIT
// Where the get-mail report takes the run-time error path.  The site is
// what "Runtime error NNN at SSSS:OOOO." shows: SSSS is its high byte,
// OOOO the site itself; search for the address as printed to find its line.
#pragma once
#include <cstdint>

namespace getmail::sites {

// The steps of one display file.
struct DisplaySites {
  uint16_t open, write, close;
};

inline constexpr uint16_t kLastCallerRead = 0x400;  // 0004:0400 LASTUSEn.BBS
inline constexpr uint16_t kDataSize = 0x401;        // 0004:0401 VL3_Data.BBS
inline constexpr uint16_t kAreaRecordRead = 0x402;  // 0004:0402
inline constexpr uint16_t kMailRecordSeek = 0x403;  // 0004:0403
inline constexpr uint16_t kMailRecordRead = 0x404;  // 0004:0404
inline constexpr uint16_t kUserIndexRead = 0x405;   // 0004:0405 VL3_USER.BBS
inline constexpr uint16_t kMessageOpen = 0x406;     // 0004:0406 a listed message file
inline constexpr uint16_t kMessageRead = 0x407;     // 0004:0407

// vlist.bbs after a missing screen: create 0004:0420, write 0004:0421, put in place 0004:0422
inline constexpr DisplaySites kListCreate{0x420, 0x421, 0x422};
// vlist.bbs after the copied screen: append 0004:0424, write 0004:0425, put in place 0004:0426
inline constexpr DisplaySites kListAppend{0x424, 0x425, 0x426};
// msgbase.bbs with the texts: create 0004:0428, write 0004:0429, put in place 0004:042A
inline constexpr DisplaySites kTextCreate{0x428, 0x429, 0x42A};
// msgbase.bbs emptied for no mail: create 0004:042C, write 0004:042D, close 0004:042E
inline constexpr DisplaySites kTextEmpty{0x42C, 0x42D, 0x42E};

inline constexpr uint16_t kScreenCopyCreate = 0x430;  // 0004:0430 the mail screen into vlist.bbs
inline constexpr uint16_t kScreenCopyRead = 0x431;    // 0004:0431
inline constexpr uint16_t kScreenCopyWrite = 0x432;   // 0004:0432
// 0004:0433 is free: the copied screen stays open as the list.

inline constexpr uint16_t kBackToStart = 0x440;  // 0004:0440

}  // namespace getmail::sites
