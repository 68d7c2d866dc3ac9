// SPDX-License-Identifier: MIT
// The part of a message file the get-mail side reads: its first 2048
// bytes, the 190-byte header and the start of the text.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace getmail {

inline constexpr size_t kBlockSize = 2048;
inline constexpr size_t kTextStart = 191;  // first position of the text

// Index p - 1 holds position p; positions the file does not fill hold
// blanks.
using MessageBlock = std::array<uint8_t, kBlockSize>;

}  // namespace getmail
