// SPDX-License-Identifier: MIT
#include "watch/board_names.h"

#include "indexer/opus_files.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_path.h"

namespace watch {

namespace {

bool IsLineChar(char c) {
  c = dos::AsciiUpper(c);
  return ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && c != 'G';
}

}  // namespace

bool SameDosName(const std::string& a, const std::string& b) {
  return dos::SameIgnoringAsciiCase(a, b);
}

std::optional<char> LineOfLastCallerFile(const std::string& name) {
  if (name.size() != 12) return std::nullopt;
  if (!SameDosName(name.substr(0, 7), "LASTUSE") || !SameDosName(name.substr(8), ".BBS"))
    return std::nullopt;
  if (!IsLineChar(name[7])) return std::nullopt;
  return dos::AsciiUpper(name[7]);
}

std::optional<char> LineFromWord(const std::string& word) {
  if (word.size() != 1 || !IsLineChar(word[0])) return std::nullopt;
  return dos::AsciiUpper(word[0]);
}

bool IsMessageFileName(const std::string& name) {
  return name.size() > 4 && SameDosName(name.substr(name.size() - 4), ".MSG") &&
         indexer::MsgNumberFromName(name) != 0;
}

bool IsAreaFileName(const std::string& name) { return dos::WildcardMatch("SYSTEM*.BBS", name); }

}  // namespace watch
