#include "platform/std_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace con {

bool WriteAllToDescriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the shared terminal non-blocking: wait until it drains.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return false;
    } else {
      return false;  // a closed or broken output
    }
  }
  return true;
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void WriteStandardOutput(std::string_view bytes) { WriteAllToDescriptor(STDOUT_FILENO, bytes); }

void WriteStandardError(std::string_view bytes) { WriteAllToDescriptor(STDERR_FILENO, bytes); }

}  // namespace con
