// SPDX-License-Identifier: MIT
// The display-file copy, the 0x1A cut when the list is opened for
// appending, the list put in place, and the area description from the first line of Dir.BBS,
// on files made from the input (the sysop's screen and Dir.BBS, cut at
// "-8<-").
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "getmail/display_file.h"
#include "getmail/get_mail.h"
#include "getmail/mail_report.h"

using namespace fuzzsupport;

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    std::string d = ScratchDir("display");
    MakeHostDir(d + "/area");
    return d;
  }();
  return dir;
}

// What the list holds once opened for appending: cut at the first 0x1A
// among the last 128 bytes.
std::string CutForAppend(std::string_view s) {
  const size_t from = s.size() > 128 ? s.size() - 128 : 0;
  const size_t at = s.find('\x1A', from);
  return std::string(at == std::string_view::npos ? s : s.substr(0, at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshRun();
  const auto parts = Parts(data, size, 2);
  WriteHostFile(Dir() + "/ISMAIL.BBS", parts[0]);
  WriteHostFile(Dir() + "/area/Dir.BBS", parts[1]);
  const std::string list = Dir() + "/vlist.bbs";

  int code = Guarded([&] {
    getmail::DisplayFile f;
    Require(f.CreateFrom(Dir() + "/Ismail", list, getmail::sites::kListAppend,
                         getmail::sites::kListCreate),
            "the sysop's screen is found");
    f.Write("+");
    f.Close();
  });
  Require(code == -1, "a readable screen is copied and the list put in place without an ending");
  Require(ReadHostFile(list) == CutForAppend(parts[0]) + "+",
          "the copy holds the screen byte for byte, cut at the first 0x1A of its tail only");

  getmail::Settings s;
  std::string description;
  code = Guarded([&] { description = getmail::AreaDescription(Dir() + "/area", s); });
  Require(code == -1, "a description is read without an ending");
  Require(description.size() <= 60, "a description is at most 60 characters");
  Require(description.empty() || description.compare(0, 4, "\x16\x01\x8B\"") == 0,
          "a description starts with its quote");
  return 0;
}
