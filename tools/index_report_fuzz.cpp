// SPDX-License-Identifier: MIT
// vl3show --index on a board made from the input: the first byte picks
// the flags, then the name asked about, the user file, VL3_USER.BBS,
// VL3_Data.BBS and two message files of the one area, cut at "-8<-".
// Whatever the files hold, both reports end in a documented way, and what
// they print is text for a terminal: no control byte but the line end, no
// line wider than 79 columns.
#include <cstring>
#include <string>
#include <string_view>

#include "config/config_block.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_dir.h"
#include "tools/index_report.h"

using namespace fuzzsupport;

namespace {

const std::string& Dir() {
  static const std::string dir = ScratchDir("report");
  return dir;
}

void CheckText(const std::string& text) {
  size_t columns = 0;
  for (unsigned char c : text) {
    if (c == '\n') {
      columns = 0;
      continue;
    }
    Require(c >= 0x20 && c != 0x7F, "no control byte reaches the terminal");
    if ((c & 0xC0) != 0x80) ++columns;
    Require(columns <= 79, "every line fits 79 columns");
  }
  Require(text.empty() || text.back() == '\n', "the text ends with its line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshRun();
  const uint8_t flags = size > 0 ? data[0] : 0;
  const auto parts = Parts(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0, 6);
  const std::string& dir = Dir();
  const std::string area = dir + "/A1";
  MakeHostDir(area);
  WriteHostFile(dir + "/USER.BBS", parts[1]);
  WriteHostFile(dir + "/VL3_USER.BBS", parts[2]);
  WriteHostFile(dir + "/VL3_Data.BBS", parts[3]);
  WriteHostFile(area + "/1.MSG", parts[4]);
  WriteHostFile(area + "/10000.MSG", parts[5]);
  // The area file: the path and a character that the reader drops.
  std::string system(45, '\0');
  system[2] = static_cast<char>(flags & 0x80 ? 0xFF : 0xFE);
  const std::string path = area + "\\";
  Require(path.size() < 40, "the scratch path fits an area file");
  std::memcpy(system.data() + 4, path.data(), path.size());
  WriteHostFile(dir + "/SYSTEM1.BBS", system);

  config::Config = config::InitialConfig();
  config::Config.UserFile.Set(dir + "/USER");
  config::Config.SystemPath.Set(dir);
  config::Config.OutputPath.Set(dir);
  config::Config.CheckRcvdMail = flags & 1;
  config::Config.CheckPrivilege = (flags >> 1) & 1;
  config::Config.EnableToAll = (flags >> 2) & 1;
  config::Config.ExcludeAreas = (flags >> 3) & 1;
  config::Config.AreaList.chars[0] = 1;
  Require(dos::ChangeDir(dir) == 0, "scratch directory entered");
  const std::string start = dos::GetCurrentDir();

  std::string text;
  int code = Guarded([&] { text = tools::FormatIndexTable(tools::ReadIndexTable()); });
  Require(code == -1, "the index table reads any index");
  CheckText(text);
  code = Guarded([&] { text = tools::FormatNameReport(tools::ExamineName(parts[0])); });
  Require(code == -1, "the name report reads any board of readable files");
  CheckText(text);
  Require(dos::GetCurrentDir() == start, "the walk ends where it started");
  return 0;
}
