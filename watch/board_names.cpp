#include "watch/board_names.h"

#include "indexer/opus_files.h"
#include "platform/dos_path.h"

namespace watch {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLineChar(char c) {
  c = Upper(c);
  return ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && c != 'G';
}

}  // namespace

bool SameDosName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::optional<char> LineOfLastCallerFile(const std::string& name) {
  if (name.size() != 12) return std::nullopt;
  if (!SameDosName(name.substr(0, 7), "LASTUSE") || !SameDosName(name.substr(8), ".BBS"))
    return std::nullopt;
  if (!IsLineChar(name[7])) return std::nullopt;
  return Upper(name[7]);
}

std::optional<char> LineFromWord(const std::string& word) {
  if (word.size() != 1 || !IsLineChar(word[0])) return std::nullopt;
  return Upper(word[0]);
}

bool IsMessageFileName(const std::string& name) {
  return name.size() > 4 && SameDosName(name.substr(name.size() - 4), ".MSG") &&
         indexer::MsgNumberFromName(name) != 0;
}

bool IsAreaFileName(const std::string& name) { return dos::WildcardMatch("SYSTEM*.BBS", name); }

}  // namespace watch
