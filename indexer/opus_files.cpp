// SPDX-License-Identifier: MIT
#include "indexer/opus_files.h"

#include <cstring>

namespace indexer {

std::string AreaMsgPath(const OpusAreaRecord& r) {
  const void* nul = std::memchr(r.MsgPath, 0, sizeof r.MsgPath);
  if (nul == nullptr) return {};
  size_t pos = static_cast<size_t>(static_cast<const uint8_t*>(nul) - r.MsgPath);
  // pos is the NUL's 0-based index; keep pos - 1 characters.
  if (pos < 2) return {};
  return std::string(reinterpret_cast<const char*>(r.MsgPath), pos - 1);
}

namespace {

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int AreaNumberFromName(const std::string& file_name) {
  if (file_name.size() < 8) return 0;
  std::string digits = file_name.substr(6, 2);
  if (digits[1] == '.') digits.resize(1);
  if (!AllDigits(digits)) return 0;
  return std::stoi(digits);
}

int MsgNumberFromName(std::string_view file_name) {
  // Called for every name of every area: the digits are read in place.
  if (file_name.size() <= 4) return 0;
  const size_t digits = file_name.size() - 4;
  int n = 0;
  for (size_t k = 0; k < digits; ++k) {
    const char c = file_name[k];
    if (c < '0' || c > '9') return 0;
    if (n <= kMaxMsgNo) n = n * 10 + (c - '0');
  }
  return n > kMaxMsgNo ? 0 : n;
}

}  // namespace indexer
