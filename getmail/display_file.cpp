#include "getmail/display_file.h"

#include "platform/runtime.h"

namespace getmail {

namespace {
constexpr size_t kBlock = 8192;
}

void DisplayFile::Create(const std::string& path, const sites::DisplaySites& site) {
  site_ = site;
  pending_.clear();
  rt::Strict(file_.Replace(path), site.open);
}

void DisplayFile::OpenAppend(const std::string& path, const sites::DisplaySites& site) {
  site_ = site;
  pending_.clear();
  rt::Strict(file_.OpenAppend(path), site.open);
}

void DisplayFile::Write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kBlock) Flush();
}

void DisplayFile::WriteNumber(long n) { Write(std::to_string(n)); }

void DisplayFile::Flush() {
  if (pending_.empty()) return;
  rt::Strict(file_.Write(pending_.data(), pending_.size()), site_.write);
  pending_.clear();
}

void DisplayFile::Close() {
  Flush();
  rt::Strict(file_.Close(), site_.close);
}

}  // namespace getmail
