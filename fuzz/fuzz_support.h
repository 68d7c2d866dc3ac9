// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: a scratch directory, files made from
// the input, and a guard that takes every documented ending of a run
// (Abort, a get-mail failure, the run-time error path) as an outcome.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace fuzzsupport {

// A private directory for the whole fuzzing process, on a memory file
// system when there is one: every input is written to disk once or more.
inline const std::string& Scratch() {
  static const std::string dir = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/vl3fuzz.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  // Gone when the fuzzer ends normally; a crash leaves it for a look.
  static const bool cleanup = std::atexit([] {
                                std::error_code ignored;
                                std::filesystem::remove_all(dir, ignored);
                              }) == 0;
  (void)cleanup;
  return dir;
}

inline void WriteHostFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) std::abort();
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
}

inline std::string ReadHostFile(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  char buf[8192];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

inline void MakeHostDir(const std::string& path) { ::mkdir(path.c_str(), 0755); }

// A directory of the scratch directory, made on first use; the path stays
// the same for the whole process:
//   static const std::string dir = ScratchDir("name");
inline std::string ScratchDir(const char* name) {
  std::string d = Scratch() + "/" + name;
  MakeHostDir(d);
  return d;
}

// The input cut into parts at every "-8<-" (seed files are real files
// joined by it); parts that the input does not reach are empty.
inline constexpr std::string_view kCut = "-8<-";
inline std::vector<std::string_view> Parts(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    size_t at = rest.find(kCut);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kCut.size());
  }
  parts.push_back(rest);
  parts.resize(count);
  return parts;
}

// Fresh process state for one input: no exit handlers, no pending break,
// the screen in memory with no output.
inline void FreshRun() {
  rt::ResetForTest();
  con::ResetForTest();
  dos::ClearPathCache();
}

// Runs body; the exit code it ended with, or -1 when it returned.
template <typename Body>
int Guarded(Body body) {
  try {
    body();
  } catch (const rt::ProgramEnd& end) {
    rt::ResetForTest();
    return end.code;
  }
  return -1;
}

// A finding the sanitizers cannot see: a broken promise of the code.
inline void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzzsupport
