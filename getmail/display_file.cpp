// SPDX-License-Identifier: MIT
#include "getmail/display_file.h"

#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"

namespace getmail {

namespace {
constexpr size_t kBlock = 8192;
constexpr size_t kCopyBlock = 512;
// How far from its end a copied screen is looked at for an end mark.
constexpr size_t kEndMarkTail = 128;
}  // namespace

void DisplayFile::Create(const std::string& path, const sites::DisplaySites& site) {
  site_ = site;
  pending_.clear();
  rt::Strict(file_.Open(path), site.open);
}

bool DisplayFile::CreateFrom(const std::string& source, const std::string& path,
                             const sites::DisplaySites& site,
                             const sites::DisplaySites& when_missing) {
  dos::File in;
  if (in.OpenRead(source + ".BBS") != 0) {
    Create(path, when_missing);
    return false;
  }
  site_ = site;
  pending_.clear();
  rt::Strict(file_.Open(path), sites::kScreenCopyCreate);
  // The tail that the end mark is looked for in stays gathered.
  char buf[kCopyBlock];
  for (;;) {
    size_t got = 0;
    rt::Strict(in.Read(buf, sizeof buf, &got), sites::kScreenCopyRead);
    if (got == 0) break;
    pending_.append(buf, got);
    if (pending_.size() >= kBlock + kEndMarkTail) Flush(kEndMarkTail, sites::kScreenCopyWrite);
  }
  in.Close();
  const size_t from = pending_.size() > kEndMarkTail ? pending_.size() - kEndMarkTail : 0;
  const size_t mark = pending_.find('\x1A', from);
  if (mark != std::string::npos) pending_.resize(mark);
  return true;
}

void DisplayFile::Write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kBlock) Flush(0, site_.write);
}

void DisplayFile::WriteNumber(long n) { Write(std::to_string(n)); }

void DisplayFile::Flush(size_t keep, uint16_t site) {
  if (pending_.size() <= keep) return;
  const size_t n = pending_.size() - keep;
  rt::Strict(file_.Write(pending_.data(), n), site);
  pending_.erase(0, n);
}

void DisplayFile::Close() {
  Flush(0, site_.write);
  rt::Strict(file_.PutInPlace(), site_.close);
}

}  // namespace getmail
