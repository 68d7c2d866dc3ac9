// A display file being written for the board.  Output is gathered and
// written in blocks; every failure to create, open, write or close takes
// the run-time error path with the caller's site number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "getmail/error_sites.h"
#include "platform/dos_file.h"

namespace getmail {

class DisplayFile {
 public:
  DisplayFile() = default;
  DisplayFile(const DisplayFile&) = delete;
  DisplayFile& operator=(const DisplayFile&) = delete;

  void Create(const std::string& path, const sites::DisplaySites& site);
  // Cuts the file at a byte 26 among its last 128 bytes first.
  void OpenAppend(const std::string& path, const sites::DisplaySites& site);
  void Write(std::string_view bytes);
  void WriteNumber(long n);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  void Flush();
  dos::File file_;
  std::string pending_;
  sites::DisplaySites site_{};
};

}  // namespace getmail
