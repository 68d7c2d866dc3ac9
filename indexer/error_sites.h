// SPDX-License-Identifier: MIT
// Where the indexer takes the run-time error path.  The site is what
// "Runtime error NNN at SSSS:OOOO." shows: SSSS is its high byte, OOOO the
// site itself; search for the address as printed to find its line here.
#pragma once
#include <cstdint>

namespace indexer::sites {

// The steps of writing one whole file.
struct FileSites {
  uint16_t create, write, flush, close;
};

inline constexpr uint16_t kUserFileRead = 0x201;   // 0002:0201 USER.BBS
inline constexpr uint16_t kUserFileClose = 0x202;  // 0002:0202

inline constexpr uint16_t kEnterSystemPath = 0x210;  // 0002:0210 SystemPath
inline constexpr uint16_t kAreaFileOpen = 0x211;     // 0002:0211 SYSTEMnn.BBS
inline constexpr uint16_t kAreaFileRead = 0x212;     // 0002:0212
inline constexpr uint16_t kAreaFileClose = 0x213;    // 0002:0213
inline constexpr uint16_t kAreaFileSearch = 0x214;   // 0002:0214

inline constexpr uint16_t kMessageRead = 0x220;   // 0002:0220 n.MSG in the scan
inline constexpr uint16_t kMessageClose = 0x221;  // 0002:0221
inline constexpr uint16_t kMessageList = 0x222;   // 0002:0222 *.MSG of an area
inline constexpr uint16_t kMessageOpen = 0x223;   // 0002:0223 n.MSG in the scan

inline constexpr uint16_t kCompileBackToStart = 0x230;  // 0002:0230
inline constexpr uint16_t kUpdateBackToStart = 0x231;   // 0002:0231

// VL3_Data.$$$: create 0002:0240, write 0002:0241, flush 0002:0242, close 0002:0243
inline constexpr FileSites kDataTemp{0x240, 0x241, 0x242, 0x243};
// VL3_USER.$$$: create 0002:0244, write 0002:0245, flush 0002:0246, close 0002:0247
inline constexpr FileSites kUserTemp{0x244, 0x245, 0x246, 0x247};
inline constexpr uint16_t kRenameData = 0x248;           // 0002:0248 VL3_Data.$$$ to VL3_Data.BBS
inline constexpr uint16_t kRenameUser = 0x249;           // 0002:0249 VL3_USER.$$$ to VL3_USER.BBS
inline constexpr uint16_t kFinishPendingRename = 0x24A;  // 0002:024A a cut-off run's VL3_USER.$$$
inline constexpr uint16_t kRemoveStaleUser = 0x24B;      // 0002:024B
inline constexpr uint16_t kRemoveStaleData = 0x24C;      // 0002:024C

inline constexpr uint16_t kDataSize = 0x250;        // 0002:0250 VL3_Data.BBS read back
inline constexpr uint16_t kDataRead = 0x251;        // 0002:0251
inline constexpr uint16_t kDataClose = 0x252;       // 0002:0252
inline constexpr uint16_t kUserIndexSize = 0x253;   // 0002:0253 VL3_USER.BBS read back
inline constexpr uint16_t kUserIndexRead = 0x254;   // 0002:0254
inline constexpr uint16_t kUserIndexClose = 0x255;  // 0002:0255

inline constexpr uint16_t kLastCallerRead = 0x260;         // 0002:0260 LASTUSEn.BBS
inline constexpr uint16_t kLastCallerClose = 0x261;        // 0002:0261
inline constexpr uint16_t kEnterMessagePath = 0x262;       // 0002:0262 refresh
inline constexpr uint16_t kRefreshRead = 0x263;            // 0002:0263
inline constexpr uint16_t kRefreshClose = 0x264;           // 0002:0264
inline constexpr uint16_t kRefreshBackToStart = 0x265;     // 0002:0265
inline constexpr uint16_t kRefreshEndBackToStart = 0x266;  // 0002:0266
inline constexpr uint16_t kRefreshOpen = 0x267;            // 0002:0267 n.MSG in the refresh

inline constexpr uint16_t kWriterLock = 0x270;  // 0002:0270 VL3_LOCK.LCK

}  // namespace indexer::sites
