#include "watch/log_text.h"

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

}  // namespace watch
