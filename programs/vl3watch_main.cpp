// SPDX-License-Identifier: MIT
// VL3WATCH: runs the mail programs for a board that cannot start them
// itself, such as one inside a DOS emulator.  Started in the board's
// start directory, with the same drive mapping as the other programs.
#include <string>
#include <vector>

#include "platform/dos/std_output.h"
#include "platform/process/child_process.h"
#include "programs/checked_end.h"
#include "watch/log_text.h"
#include "watch/options.h"
#include "watch/status_query.h"
#include "watch/system_host.h"
#include "watch/watcher.h"

namespace {

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  watch::Options options;
  std::string error;
  if (!watch::ParseOptions(args, &options, &error)) {
    con::WriteStandardError("vl3watch: " + watch::Printable(error) + "\n" + watch::kUsage);
    return watch::kExitBadSetUp;
  }
  if (options.help) {
    con::WriteStandardOutput(watch::kUsage);
    return 0;
  }
  if (options.version) {
    con::WriteStandardOutput(watch::kVersion);
    return 0;
  }
  if (options.status) {
    const std::string here = dos::CurrentHostDirectory();
    std::string out, err;
    const int code = here.empty() ? watch::kStatusUnknown : watch::QueryStatus(here, &out, &err);
    if (here.empty()) err = "vl3watch: cannot tell the current directory\n";
    con::WriteStandardOutput(out);
    con::WriteStandardError(err);
    return code;
  }
  watch::SystemHost host;
  if (!host.Open(&error)) {
    con::WriteStandardError("vl3watch: " + error + "\n");
    return watch::kExitBadSetUp;
  }
  const std::string start_dir = dos::CurrentHostDirectory();
  if (start_dir.empty()) {
    con::WriteStandardError("vl3watch: cannot tell the current directory\n");
    return watch::kExitBadSetUp;
  }
  watch::Watcher watcher(&host, options, start_dir);
  return watcher.Run();
}

}  // namespace

int main(int argc, char** argv) {
  return programs::CheckedEnd("vl3watch", Run(argc, argv), watch::kExitBadSetUp);
}
