// SPDX-License-Identifier: MIT
#include "tests/testlib/background.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sstream>

#include "tests/testlib/child.h"

namespace testboard {

namespace {

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Pause() { poll(nullptr, 0, 5); }

}  // namespace

bool WaitUntil(const std::function<bool()>& cond, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    if (cond()) return true;
    if (NowMs() >= deadline) return false;
    Pause();
  }
}

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& args, const std::string& cwd,
                                     const std::map<std::string, std::string>& env) {
  const std::string err = dir_.path() + "/stderr";
  const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return;
  const pid_t pid = StartChild(program, args, {.cwd = cwd, .out = out, .err = out, .env = env});
  close(out);
  pid_ = pid;
}

BackgroundProgram::~BackgroundProgram() {
  if (Running()) {
    kill(pid_, SIGKILL);
    WaitForExit();
  }
}

void BackgroundProgram::Signal(int sig) const {
  if (pid_ > 0 && exit_code_ < 0) kill(pid_, sig);
}

int BackgroundProgram::WaitForExit(int timeout_ms) {
  if (pid_ <= 0 || exit_code_ >= 0) return exit_code_;
  WaitUntil(
      [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout_ms);
  return exit_code_;
}

bool BackgroundProgram::Running() { return pid_ > 0 && WaitForExit(0) < 0; }

std::string BackgroundProgram::Err() const { return ReadBytes(dir_.path() + "/stderr"); }

int BackgroundProgram::CountLines(const std::string& text) const {
  std::istringstream in(Err());
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

bool BackgroundProgram::WaitForLines(const std::string& text, int count, int timeout_ms) const {
  return WaitUntil([&] { return CountLines(text) >= count; }, timeout_ms);
}

std::vector<int> BackgroundProgram::Children() const {
  std::vector<int> ids;
  std::istringstream in(
      ReadBytes("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children"));
  for (int id; in >> id;) ids.push_back(id);
  return ids;
}

}  // namespace testboard
