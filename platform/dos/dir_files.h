// SPDX-License-Identifier: MIT
// The first bytes of files named in one directory, with the directory's
// path resolved once.
//
// The get-mail run reads up to 50 messages spread over a few areas.  Each
// area's directory is found once (DOS path, drive mapping, letter case)
// and opened; its messages are then opened relative to it, and each is
// read in a single call as far as the file goes, the plain-file check
// giving its size.  A name that is not there as written, nor in lower
// case (as tossers write them), is looked for again through the whole
// path, whatever its letter case, as any other open would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

class DirFiles {
 public:
  // dos_dir: a DOS or host path, resolved against the current directory
  // now.
  explicit DirFiles(const std::string& dos_dir);
  ~DirFiles();
  DirFiles(const DirFiles&) = delete;
  DirFiles& operator=(const DirFiles&) = delete;

  // Opens the plain file name in the directory, reads up to n bytes from
  // its start and closes it.  Returns the open's code (0: opened, else as
  // File::OpenRead gives it); *read_rc is the read's code and *got the
  // bytes read.
  uint16_t ReadHead(const std::string& name, void* buf, size_t n, size_t* got, uint16_t* read_rc);

 private:
  std::string dos_dir_;
  int fd_ = -1;
};

}  // namespace dos
