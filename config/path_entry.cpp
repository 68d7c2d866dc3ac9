// SPDX-License-Identifier: MIT
#include "config/path_entry.h"

#include <utility>

#include "platform/dos/ascii_case.h"

namespace config {

std::string StoredPath(std::string typed) {
  typed = dos::AsciiUpper(std::move(typed));
  if (typed.size() >= 4 && typed.compare(typed.size() - 4, 4, ".BBS") == 0)
    typed.resize(typed.size() - 4);
  return typed;
}

}  // namespace config
