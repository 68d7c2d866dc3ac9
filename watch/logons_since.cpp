// SPDX-License-Identifier: MIT
#include "watch/logons_since.h"

#include <algorithm>
#include <utility>

#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_path.h"
#include "platform/process/file_watch.h"
#include "watch/board_names.h"

namespace watch {

namespace {

bool WrittenNs(const std::string& host_path, int64_t* ns) {
  dos::FileStamp stamp;
  if (!dos::ReadFileStamp(host_path, &stamp)) return false;
  *ns = stamp.mtime_ns;
  return true;
}

}  // namespace

std::vector<char> LogonsSinceIndex(const std::string& start_dir, const BoardLayout& layout) {
  int64_t index_ns = 0;
  for (const char* name : {"\\VL3_Data.BBS", "\\VL3_USER.BBS"}) {
    std::string host;
    int64_t ns = 0;
    if (dos::ResolvePath(layout.output_path + name, &host) != 0 || !WrittenNs(host, &ns)) return {};
    index_ns = index_ns == 0 ? ns : std::min(index_ns, ns);
  }
  std::vector<std::pair<int64_t, char>> logons;
  dos::SearchRec rec;
  for (uint16_t more = dos::FindFirstEntry(start_dir + "/LASTUSE?.BBS", 0, &rec); more == 0;
       more = dos::FindNextEntry(&rec)) {
    const auto line = LineOfLastCallerFile(rec.name);
    int64_t ns = 0;
    if (line && WrittenNs(start_dir + "/" + rec.name, &ns) && ns >= index_ns)
      logons.emplace_back(ns, *line);
  }
  std::sort(logons.begin(), logons.end());
  std::vector<char> lines;
  for (const auto& [ns, line] : logons)
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  return lines;
}

}  // namespace watch
