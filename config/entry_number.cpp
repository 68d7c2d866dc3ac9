// SPDX-License-Identifier: MIT
#include "config/entry_number.h"

namespace config {

namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

}  // namespace

bool ConvertEntryNumber(std::string_view entry, long* value) {
  size_t i = 0;
  while (i < entry.size() && entry[i] == ' ') ++i;
  int base = 10;
  bool negative = false;
  if (i < entry.size() && entry[i] == '$') {
    base = 16;
    ++i;
  } else if (i < entry.size() && (entry[i] == '+' || entry[i] == '-')) {
    negative = entry[i] == '-';
    ++i;
  }
  if (i == entry.size()) return false;
  // The entries are a few characters long; the cap only keeps a long
  // text from overflowing, it is far outside every accepted range.
  long n = 0;
  for (; i < entry.size(); ++i) {
    int d = DigitValue(entry[i], base);
    if (d < 0) return false;
    if (n < 1000000) n = n * base + d;
  }
  *value = negative ? -n : n;
  return true;
}

}  // namespace config
