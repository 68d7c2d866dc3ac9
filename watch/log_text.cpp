// SPDX-License-Identifier: MIT
#include "watch/log_text.h"

#include <cstdio>

#include "watch/host.h"

namespace watch {

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out.push_back('^');
      out.push_back(static_cast<char>(b == 0x7F ? '?' : b + 0x40));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Stamped(const WallClock& c, const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", c.date.year, c.date.month,
                c.date.day, c.time.hour, c.time.minute, c.time.second);
  return stamp + text;
}

}  // namespace watch
