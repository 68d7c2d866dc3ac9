// SPDX-License-Identifier: MIT
// The signals a long-running watcher answers: stop (SIGTERM, SIGINT),
// reload (SIGHUP) and a child's end (SIGCHLD).  They are held back from
// normal delivery and read as reports, so a signal never interrupts the
// watcher in the middle of a step.
#pragma once

namespace dos {

struct SignalReport {
  bool stop = false;
  bool reload = false;
  bool child_ended = false;
};

class SignalInbox {
 public:
  SignalInbox() = default;
  ~SignalInbox();
  SignalInbox(const SignalInbox&) = delete;
  SignalInbox& operator=(const SignalInbox&) = delete;

  // Starts holding the signals back; false when the system refused.
  bool Open();
  // What arrived since the last call, without waiting.
  SignalReport Drain();

  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace dos
