#include "config/path_entry.h"

namespace config {

std::string StoredPath(std::string typed) {
  for (char& c : typed)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (typed.size() >= 4 && typed.compare(typed.size() - 4, 4, ".BBS") == 0)
    typed.resize(typed.size() - 4);
  return typed;
}

}  // namespace config
