// A display file being written for the board.  The new contents go into
// a stand-in beside the file (platform/stand_in.h) and take the file's
// place only when complete: a board reading the file meanwhile finds
// the file as it was (emptied as the run began), never half a report.
// Output is gathered and written in blocks; every failure to create,
// open, write, close or put in place takes the run-time error path with
// the caller's site number.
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
  // A stand-in that was never put in place is removed.
  ~DisplayFile();
  DisplayFile(const DisplayFile&) = delete;
  DisplayFile& operator=(const DisplayFile&) = delete;

  // Starts the new contents of path, empty.
  void Create(const std::string& path, const sites::DisplaySites& site);
  // Starts them with a copy of source.BBS, byte for byte in blocks of 512
  // bytes, then opened for appending as a text file: cut at a byte 26
  // among its last 128 bytes.  When source cannot be opened they start
  // empty (with site for their writes), and the result is false.
  bool CreateFrom(const std::string& source, const std::string& path,
                  const sites::DisplaySites& site);
  void Write(std::string_view bytes);
  void WriteNumber(long n);
  // Writes out the rest, closes, and puts the new contents in place.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  void Flush();
  void Start(const std::string& path, uint16_t create_site);
  dos::File file_;
  std::string path_;
  std::string stand_in_;
  std::string pending_;
  sites::DisplaySites site_{};
};

}  // namespace getmail
