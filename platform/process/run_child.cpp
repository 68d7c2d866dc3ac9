// SPDX-License-Identifier: MIT
#include "platform/process/run_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/plain_file.h"
#include "platform/dos/system.h"
#include "platform/terminal/console.h"

namespace dos {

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
