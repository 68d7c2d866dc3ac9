// vl3watch's command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace watch {

struct Options {
  std::vector<char> lines{'R'};  // reported once at start
  int64_t settle_ms = 2000;
  std::string vl3;  // empty: found as the board would find it
  std::string getvl3;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

extern const char kUsage[];
extern const char kVersion[];

// False, with *error, for a word that is not understood.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

}  // namespace watch
