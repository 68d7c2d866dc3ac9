// SPDX-License-Identifier: MIT
// Files rewritten in full that a reader must never find half-written.
//
// The board shows a display file while the next caller's report may be
// under way; a file rewritten in place can be read half done.  The new
// contents go into a shadow beside the file, and the complete shadow
// then changes places with the file in one step: a reader opens either
// the file as it was or the new one, whole.
//
// Each file keeps one shadow of its own, "<name>.$$$", which after the
// exchange holds the file's former inode (emptied before the report
// began).  So a report takes no new inode and, unlike a rename over the
// file, no write-out of its data at once (ext4 does that for a file
// renamed over another): both cost about as much as the whole report on
// the development machine.  The shadow is locked while it is written;
// a second run of the same line at once writes one named for its process
// instead ("<name>.<pid>"), which is renamed over the file.  Where no
// shadow can be made (a directory the run may not add to, whose files
// it may write), the file is written in place, as it always was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

class ShadowFile {
 public:
  ShadowFile() = default;
  // Not put in place: what was written is dropped (a shadow named for
  // this process is removed, the file's own one emptied).
  ~ShadowFile();
  ShadowFile(const ShadowFile&) = delete;
  ShadowFile& operator=(const ShadowFile&) = delete;

  // Opens an empty shadow for the file dos_path (which need not exist).
  uint16_t Open(const std::string& dos_path);
  uint16_t Write(const void* buf, size_t n);
  // Puts what was written in the file's place and closes.  The file
  // replaced is the one already there in any letter case, as a create
  // would reuse it; its mode, and its owner where this process may give
  // it, carry over.
  uint16_t PutInPlace();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& host_path() const { return shadow_; }

 private:
  uint16_t OpenShared();
  uint16_t OpenOwn();
  uint16_t OpenInPlace();
  int fd_ = -1;
  bool own_ = false;       // named for this process
  bool in_place_ = false;  // the file itself
  std::string dos_path_, host_, shadow_;
};

// The shadow "<name>.$$$" of a file, as a host path.
std::string SharedShadowPath(const std::string& host_path);

// Removes the shadows named for processes that no longer run (killed
// while they wrote) beside host_path; a live process's is its own.
void RemoveStaleShadows(const std::string& host_path);

}  // namespace dos
