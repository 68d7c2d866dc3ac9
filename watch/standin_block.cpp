// SPDX-License-Identifier: MIT
#include "watch/standin_block.h"

#include <filesystem>

namespace watch {

namespace {

constexpr std::string_view kSignature = "VL3 STANDIN DATA";
constexpr size_t kPathAt = 16 + 2 + 4;
constexpr size_t kPathSize = 80;

// The block's offset, or npos.
size_t BlockAt(std::string_view program) {
  const size_t at = program.find(kSignature);
  if (at == std::string_view::npos || program.size() < at + kPathAt + kPathSize ||
      program[at + kSignature.size()] != 1)
    return std::string_view::npos;
  return at;
}

}  // namespace

std::string StandinDirectory(const std::string& program_dir) {
  for (const std::string& dir : {program_dir, program_dir + "/../share/vl3"}) {
    std::error_code error;
    bool all = true;
    for (const char* name : kStandinNames)
      all = all && std::filesystem::is_regular_file(dir + "/" + name, error);
    if (all) return dir;
  }
  return {};
}

bool IsStandin(std::string_view program) { return BlockAt(program) != std::string_view::npos; }

bool SetStandinOutputPath(std::string* program, std::string_view output_path) {
  const size_t at = BlockAt(*program);
  if (at == std::string::npos || output_path.size() >= kPathSize ||
      output_path.find('\0') != std::string_view::npos)
    return false;
  std::string field(output_path);
  field.resize(kPathSize, '\0');
  program->replace(at + kPathAt, kPathSize, field);
  return true;
}

std::string StandinOutputPath(std::string_view program) {
  const size_t at = BlockAt(program);
  if (at == std::string_view::npos) return {};
  const std::string_view field = program.substr(at + kPathAt, kPathSize);
  return std::string(field.substr(0, field.find('\0')));
}

}  // namespace watch
