// SPDX-License-Identifier: MIT
#include "tests/testlib/child.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testboard {

namespace {

// Puts fd on target; the copy stays open across exec even when fd was
// opened close-on-exec, as the tests open their pipes.
void PutOn(int fd, int target) {
  if (fd == target)
    fcntl(fd, F_SETFD, 0);
  else
    dup2(fd, target);
}

int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

pid_t StartChild(const std::string& program, const std::vector<std::string>& args,
                 const ChildStart& how) {
  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;

  if (!how.terminal.empty()) {
    setsid();
    const int t = open(how.terminal.c_str(), O_RDWR);
    if (t < 0) _exit(kNoProgram);
    ioctl(t, TIOCSCTTY, 0);
    for (int target : {0, 1, 2}) PutOn(t, target);
    if (t > 2) close(t);
  } else {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    PutOn(how.in >= 0 ? how.in : null, 0);
    PutOn(how.out >= 0 ? how.out : null, 1);
    PutOn(how.err >= 0 ? how.err : null, 2);
  }
  if (how.in_child && !how.in_child()) _exit(kChildRefused);
  if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(kNoDirectory);
  for (const auto& [k, v] : how.env) {
    if (v.empty())
      unsetenv(k.c_str());
    else
      setenv(k.c_str(), v.c_str(), 1);
  }
  execv(program.c_str(), argv.data());
  _exit(kNoProgram);
}

int WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return CodeOf(status);
}

int WaitChildUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* timed_out) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      *timed_out = true;
      return WaitChild(pid);
    }
    usleep(10 * 1000);
  }
  return CodeOf(status);
}

}  // namespace testboard
