// SPDX-License-Identifier: MIT
// Files rewritten in full that a reader must never find half-written.
//
// The board shows a display file while the next caller's report may be
// under way; a file rewritten in place can be read half done.  The new
// contents go into a shadow beside the file, and the complete shadow
// then changes places with the file in one step: a reader opens either
// the file as it was or the new one, whole.  The shadow, which then holds
// the file's former inode, is removed at once: nothing stays beside the
// file, and the sysop's directory holds only the files it is meant to.
//
// The shadow is "<name>.$$$", made new by every report (never an entry
// that was already there: not one put in the directory as a link, nor a
// hard link to another file) and locked while it is written.  Changing
// places, not a rename over the file, because ext4 writes a file renamed
// over another out to the disk at once, which costs about as much as the
// whole report on the development machine; the former file was emptied
// as the run began, so removing it frees next to nothing.  A second run
// of the same line at once writes one named for its process instead
// ("<name>.<pid>"), which is renamed over the file.  Where no shadow can
// be made (a directory the run may not add to, whose files it may
// write), the file is written in place, as it always was.
//
// A run that is killed leaves its shadow; the next run of the line
// removes it (RemoveLeftoverShadows) unless a running report still holds
// its lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

class ShadowFile {
 public:
  ShadowFile() = default;
  // Not put in place: what was written is dropped with its shadow.
  ~ShadowFile();
  ShadowFile(const ShadowFile&) = delete;
  ShadowFile& operator=(const ShadowFile&) = delete;

  // Opens a new, empty shadow for the file dos_path (which need not
  // exist).  A shadow left there by a killed run is removed first.
  uint16_t Open(const std::string& dos_path);
  uint16_t Write(const void* buf, size_t n);
  // Puts what was written in the file's place and closes; no shadow
  // stays.  The file replaced is the one already there in any letter
  // case, as a create would reuse it; its mode, and its owner where this
  // process may give it, carry over.
  uint16_t PutInPlace();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& host_path() const { return shadow_; }

 private:
  uint16_t OpenShared();
  uint16_t OpenOwn();
  uint16_t OpenInPlace();
  bool ExchangeAndRemoveFormer(int former);
  int fd_ = -1;
  bool own_ = false;       // named for this process
  bool in_place_ = false;  // the file itself
  std::string dos_path_, host_, shadow_;
};

// The shadow "<name>.$$$" of a file, as a host path.
std::string SharedShadowPath(const std::string& host_path);

// Removes what killed runs left beside the files dos_paths (one listing
// of each directory): their shadows "<name>.$$$" that no running report
// holds locked, and those named for processes that no longer run, in any
// letter case.  A shadow's name that stands for a symbolic link, a FIFO
// or a device is removed (a name is removed, never what it points to); a
// directory is left alone.  Either is said on standard error.
void RemoveLeftoverShadows(const std::vector<std::string>& dos_paths);

// Removes the shadows named for processes that no longer run (killed
// while they wrote) beside host_path; a live process's is its own.
void RemoveStaleShadows(const std::string& host_path);

}  // namespace dos
