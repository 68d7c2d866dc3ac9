// SPDX-License-Identifier: MIT
// A display file being written for the board.  The new contents go into
// a shadow beside the file (platform/dos/shadow_file.h) and take the file's
// place only when complete: a board reading the file meanwhile finds
// the file as it was (emptied as the run began), never half a report.
// Output is gathered and written in blocks; every failure to create,
// write or put in place takes the run-time error path with the caller's
// site number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "getmail/error_sites.h"
#include "platform/dos/shadow_file.h"

namespace getmail {

class DisplayFile {
 public:
  DisplayFile() = default;
  DisplayFile(const DisplayFile&) = delete;
  DisplayFile& operator=(const DisplayFile&) = delete;

  // Starts the new contents of path, empty.
  void Create(const std::string& path, const sites::DisplaySites& site);
  // Starts them with a copy of source.BBS, read in blocks of 512 bytes,
  // then taken as a text file opened for appending: cut at a byte 26
  // among its last 128 bytes.  When source cannot be opened they start
  // empty (written with the sites when_missing), and the result is false.
  bool CreateFrom(const std::string& source, const std::string& path,
                  const sites::DisplaySites& site, const sites::DisplaySites& when_missing);
  void Write(std::string_view bytes);
  void WriteNumber(long n);
  // Writes out the rest and puts the new contents in place.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  // Writes out what is gathered but its last `keep` bytes.
  void Flush(size_t keep, uint16_t site);
  dos::ShadowFile file_;
  std::string pending_;
  sites::DisplaySites site_{};
};

}  // namespace getmail
