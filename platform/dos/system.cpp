// SPDX-License-Identifier: MIT
#include "platform/system.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/plain_file.h"

namespace dos {

namespace {

std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}

// A DOS command tail is split at blanks and control characters.
std::vector<std::string> SplitTail(const std::string& tail) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : tail) {
    if (static_cast<unsigned char>(c) <= 0x20) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::string SelfPath(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return argv0 != nullptr ? argv0 : "";
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  auto& args = Args();
  args.clear();
  args.push_back(SelfPath(argc > 0 ? argv[0] : nullptr));
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    tail += argv[i];
  }
  for (auto& a : SplitTail(tail)) args.push_back(a);
}

int ArgCount() {
  auto& args = Args();
  return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

std::string Arg(int n) {
  auto& args = Args();
  if (n < 0 || static_cast<size_t>(n) >= args.size()) {
    if (n == 0) return SelfPath(nullptr);
    return {};
  }
  return args[static_cast<size_t>(n)];
}

Date ReadClockDate() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

Time ReadClockTime() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  return Time{tm.tm_hour, tm.tm_min, tm.tm_sec};
}

namespace {

// A program this system can start: an ELF executable or a script that
// names its interpreter.  A DOS program (its header begins "MZ") left
// beside the board's files is none, even where an emulator has been
// registered to run such files.
bool IsLinuxProgram(const std::string& host) {
  int fd = -1;
  if (OpenPlainFileAt(AT_FDCWD, host.c_str(), O_RDONLY, &fd) != kOk) return false;
  char head[4] = {};
  const ssize_t n = pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (n == 4 && std::memcmp(head,
                            "\x7f"
                            "ELF",
                            4) == 0)
    return true;
  return n >= 2 && head[0] == '#' && head[1] == '!';
}

}  // namespace

uint16_t RunChild(const std::string& program, const std::string& tail) {
  std::string host;
  uint16_t rc = ResolvePath(program, &host);
  if (rc != kOk) return rc;
  if (access(host.c_str(), X_OK) != 0) return kFileNotFound;
  if (!IsLinuxProgram(host)) return kInvalidFormat;
  std::vector<std::string> words = SplitTail(tail);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(host.c_str()));
  for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  // The child tells through this pipe why it could not start; a started
  // program closes it unwritten (close-on-exec).
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return FromErrno(errno);
  // The child shares the terminal: flush what is pending and give it the
  // terminal in its normal mode.
  con::BeforeChild();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    const int why = errno;
    ::close(report[0]);
    ::close(report[1]);
    con::AfterChild();
    return FromErrno(why);
  }
  if (pid == 0) {
    ::close(report[0]);
    execv(host.c_str(), argv.data());
    const int why = errno;
    ssize_t ignored = write(report[1], &why, sizeof why);
    (void)ignored;
    _exit(127);
  }
  ::close(report[1]);
  int why = 0;
  ssize_t got;
  do {
    got = read(report[0], &why, sizeof why);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  con::AfterChild();
  if (got == static_cast<ssize_t>(sizeof why)) return why == 0 ? kDiskFailure : FromErrno(why);
  return kOk;
}

}  // namespace dos
