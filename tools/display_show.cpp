// SPDX-License-Identifier: MIT
#include "tools/display_show.h"

#include <deque>
#include <set>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_file.h"
#include "tools/display_render.h"
#include "tools/system_reason.h"

namespace tools {

namespace {

// Reads the whole file, or its first kMaxDisplayFile bytes.
uint16_t ReadDisplayFile(const std::string& dos_path, std::string* bytes, std::string* host,
                         bool* cut) {
  dos::File f;
  uint16_t rc = f.OpenRead(dos_path);
  if (rc != 0) return rc;
  *host = f.host_path();
  bytes->clear();
  *cut = false;
  char buf[8192];
  for (;;) {
    size_t got = 0;
    rc = f.Read(buf, sizeof buf, &got);
    if (rc != 0) return rc;
    if (got == 0) break;
    if (bytes->size() + got > kMaxDisplayFile) {
      bytes->append(buf, kMaxDisplayFile - bytes->size());
      *cut = true;
      break;
    }
    bytes->append(buf, got);
  }
  f.Close();
  return 0;
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

ShowOutput ShowDisplayFiles(const std::string& path, bool follow, bool terminal) {
  ShowOutput result;
  std::string bytes, host;
  bool cut = false;
  uint16_t rc = ReadDisplayFile(path, &bytes, &host, &cut);
  if (rc != 0) {
    result.err = "vl3show: cannot read " + SafeText(path) + ": " + SystemReason(rc) + "\n";
    result.exit_code = 2;
    return result;
  }

  std::set<std::string> seen_hosts{host};
  std::set<std::string> seen_names;
  std::deque<std::string> pending;
  auto render = [&](const std::string& text_bytes, bool was_cut) {
    RenderedFile r = RenderDisplayFile(text_bytes, terminal);
    result.out += r.text;
    if (was_cut) result.out += "\n[... rest of the file not shown]\n";
    if (!follow) return;
    for (const std::string& name : r.shows) {
      std::string key = dos::AsciiUpper(Trimmed(name));
      if (key.empty() || key == "NUL" || !seen_names.insert(key).second) continue;
      pending.push_back(Trimmed(name));
    }
  };

  render(bytes, cut);
  while (!pending.empty()) {
    const std::string file = pending.front() + ".BBS";
    pending.pop_front();
    if (!result.out.empty() && result.out.back() != '\n') result.out += '\n';
    rc = ReadDisplayFile(file, &bytes, &host, &cut);
    if (rc != 0) {
      result.out += "==> " + SafeText(file) + ": " + SystemReason(rc) + " <==\n";
      continue;
    }
    // Two names for one file (a relative and a full path) show it once.
    if (!seen_hosts.insert(host).second) continue;
    result.out += "==> " + SafeText(file) + " <==\n";
    render(bytes, cut);
  }
  return result;
}

}  // namespace tools
