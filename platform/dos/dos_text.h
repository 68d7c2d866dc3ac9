// SPDX-License-Identifier: MIT
// Length-prefixed text of a fixed capacity, as it lies in the program's
// records: one length byte, then the characters.  A length byte above the
// capacity (a damaged file) is clamped when read, so a reader never runs
// past its field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

template <size_t Capacity>
struct [[gnu::packed]] Text {
  uint8_t length;
  char chars[Capacity];

  static constexpr size_t capacity = Capacity;

  size_t Length() const { return length < Capacity ? length : Capacity; }
  std::string Get() const { return std::string(chars, Length()); }
  // A text used as Capacity fixed slots (an area list): every character,
  // whatever the length byte holds.
  std::string_view Slots() const { return std::string_view(chars, Capacity); }
  // A longer value is cut to the capacity.
  void Set(std::string_view value) {
    size_t n = value.size() < Capacity ? value.size() : Capacity;
    for (size_t i = 0; i < n; ++i) chars[i] = value[i];
    length = static_cast<uint8_t>(n);
  }

  static constexpr Text Make(const char* value) {
    Text t{};
    size_t n = 0;
    while (value[n] != 0 && n < Capacity) {
      t.chars[n] = value[n];
      ++n;
    }
    t.length = static_cast<uint8_t>(n);
    return t;
  }
};

// Little-endian 16-bit fields of file records.
inline int16_t GetInt16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline void PutInt16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

}  // namespace dos
