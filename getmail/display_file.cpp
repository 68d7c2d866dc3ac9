#include "getmail/display_file.h"

#include "platform/dos_error.h"
#include "platform/failure_note.h"
#include "platform/runtime.h"
#include "platform/stand_in.h"

namespace getmail {

namespace {
constexpr size_t kBlock = 8192;
constexpr size_t kCopyBlock = 512;
}  // namespace

DisplayFile::~DisplayFile() {
  if (stand_in_.empty()) return;
  // Runs while a failure ends the run: nothing here may note a failure
  // over the one the run ends with.
  if (file_.IsOpen()) file_.Close();
  if (dos::IsPlainFile(stand_in_)) dos::DeleteFile(stand_in_);
}

void DisplayFile::Start(const std::string& path, uint16_t create_site) {
  pending_.clear();
  path_ = path;
  dos::RemoveStaleStandIns(path);
  stand_in_ = dos::StandInPath(path);
  // A stand-in of this name is left by an earlier process of the same
  // number that was killed: nobody else writes it.
  uint16_t rc = file_.CreateNew(stand_in_);
  if (rc == dos::kAccessDenied && dos::IsPlainFile(stand_in_) && dos::DeleteFile(stand_in_) == 0)
    rc = file_.CreateNew(stand_in_);
  if (rc != 0) stand_in_.clear();
  rt::Strict(rc, create_site);
}

void DisplayFile::Create(const std::string& path, const sites::DisplaySites& site) {
  site_ = site;
  Start(path, site.open);
}

bool DisplayFile::CreateFrom(const std::string& source, const std::string& path,
                             const sites::DisplaySites& site) {
  dos::File in;
  if (in.OpenRead(source + ".BBS") != 0) {
    Create(path, site);
    return false;
  }
  site_ = site;
  Start(path, sites::kScreenCopyCreate);
  char buf[kCopyBlock];
  for (;;) {
    size_t got = 0;
    rt::Strict(in.Read(buf, sizeof buf, &got), sites::kScreenCopyRead);
    if (got == 0) break;
    const uint16_t written = file_.Write(buf, got);
    if (written == dos::kShortWrite) break;
    rt::Strict(written, sites::kScreenCopyWrite);
  }
  in.Close();
  rt::Strict(file_.Close(), sites::kScreenCopyClose);
  rt::Strict(file_.OpenAppend(stand_in_), site.open);
  return true;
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
  rt::Strict(dos::PutStandInPlace(stand_in_, path_), site_.close);
  stand_in_.clear();
}

}  // namespace getmail
