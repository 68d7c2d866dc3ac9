// SPDX-License-Identifier: MIT
#include "platform/dos/std_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace con {

namespace {

struct StreamState {
  int err = 0;  // the errno of the first failure, 0 while none
  bool failed = false;
  bool said = false;
};

StreamState out_state, err_state;

StreamState* StateOf(int fd) {
  if (fd == STDOUT_FILENO) return &out_state;
  if (fd == STDERR_FILENO) return &err_state;
  return nullptr;
}

void NoteFailed(StreamState* s, int err) {
  if (s == nullptr || s->failed) return;
  s->failed = true;
  s->err = err;
}

std::string Reason(const StreamState& s) {
  if (!s.failed) return {};
  return s.err != 0 ? std::strerror(s.err) : std::string("the output was refused");
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the shared terminal non-blocking: wait until it drains.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) {
        errno = EAGAIN;
        return false;
      }
    } else {
      if (n == 0) errno = ENOSPC;
      return false;  // a closed or broken output
    }
  }
  return true;
}

// Every close of a descriptor flushes the file's pending writes and
// reports what they met, so closing a duplicate checks the stream while
// it stays open for what runs after main (the sanitizers' reports).
void Close(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0 && ::close(copy) != 0 && errno != EINTR) NoteFailed(StateOf(fd), errno);
}

}  // namespace

bool WriteAllToDescriptor(int fd, std::string_view bytes) {
  if (WriteAll(fd, bytes)) return true;
  const int err = errno;
  NoteFailed(StateOf(fd), err);
  errno = err;
  return false;
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void WriteStandardOutput(std::string_view bytes) { WriteAllToDescriptor(STDOUT_FILENO, bytes); }

void WriteStandardError(std::string_view bytes) { WriteAllToDescriptor(STDERR_FILENO, bytes); }

std::string StandardOutputFailure() { return Reason(out_state); }
std::string StandardErrorFailure() { return Reason(err_state); }

void MarkStandardOutputFailureSaid() { out_state.said = true; }
bool StandardOutputFailureSaid() { return out_state.said; }

void CloseStandardOutput() { Close(STDOUT_FILENO); }
void CloseStandardError() { Close(STDERR_FILENO); }

void ResetStandardStreamsForTest() {
  out_state = StreamState{};
  err_state = StreamState{};
}

}  // namespace con
