// SPDX-License-Identifier: MIT
// The DOS path layer on any path string: drive mapping, separators, the
// case-insensitive search of every component, the DOS view of a host
// path and the wildcard match.  Input: a path, a pattern and a name, cut
// at "-8<-".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_error.h"

using namespace fuzzsupport;

namespace {

// Drive C: a small board tree whose names differ in case from the ones
// the programs use.
const std::string& Root() {
  static const std::string root = [] {
    std::string r = Scratch() + "/drive";
    MakeHostDir(r);
    MakeHostDir(r + "/Opus");
    MakeHostDir(r + "/Opus/echo");
    MakeHostDir(r + "/Opus/ECHO2");
    WriteHostFile(r + "/Opus/User.bbs", "x");
    WriteHostFile(r + "/Opus/echo/12.msg", "x");
    WriteHostFile(r + "/Opus/echo/Dir.BBS", "x");
    setenv("VL3_DRIVE_C", r.c_str(), 1);
    return r;
  }();
  return root;
}

bool Documented(uint16_t rc) {
  return rc == dos::kOk || rc == dos::kFileNotFound || rc == dos::kPathNotFound ||
         rc == dos::kBadDrive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = Root();
  const auto parts = Parts(data, size, 3);
  const std::string path(parts[0]);
  Require(chdir(root.c_str()) == 0, "drive root entered");

  std::string host;
  uint16_t rc = dos::ResolvePath(path, &host);
  Require(Documented(rc), "a path resolves, is missing or names no drive");
  const bool plain = path.find("..") == std::string::npos && path.find('\0') == std::string::npos;
  struct stat st;
  if (rc == dos::kOk && plain) Require(lstat(host.c_str(), &st) == 0, "a resolved path exists");
  rc = dos::ResolveForCreate(path, &host);
  Require(Documented(rc) && rc != dos::kFileNotFound,
          "a path to create resolves or fails on the way");
  (void)dos::ToDosView(host);
  (void)dos::ToDosView(path);

  const std::string pattern(parts[1]);
  const std::string name(parts[2]);
  (void)dos::WildcardMatch(pattern, name);
  Require(dos::WildcardMatch("*", name), "* matches every name");
  if (name.find_first_of("*?") == std::string::npos)
    Require(dos::WildcardMatch(name, name), "a name matches itself");
  return 0;
}
