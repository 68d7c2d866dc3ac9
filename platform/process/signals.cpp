// SPDX-License-Identifier: MIT
#include "platform/process/signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace dos {

namespace {

sigset_t Held() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, s);
  return set;
}

}  // namespace

SignalInbox::~SignalInbox() {
  if (fd_ >= 0) {
    close(fd_);
    sigset_t set = Held();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
}

bool SignalInbox::Open() {
  if (fd_ >= 0) return true;
  sigset_t set = Held();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  return fd_ >= 0;
}

SignalReport SignalInbox::Drain() {
  SignalReport r;
  if (fd_ < 0) return r;
  struct signalfd_siginfo info;
  for (;;) {
    ssize_t n = read(fd_, &info, sizeof info);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof info)) return r;
    switch (info.ssi_signo) {
      case SIGTERM:
      case SIGINT: r.stop = true; break;
      case SIGHUP: r.reload = true; break;
      case SIGCHLD: r.child_ended = true; break;
      default: break;
    }
  }
}

}  // namespace dos
