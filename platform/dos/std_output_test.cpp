// SPDX-License-Identifier: MIT
#include "platform/dos/std_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Standard output or standard error put on /dev/full for the test's
// length, and given back.
class OnFullDisk {
 public:
  explicit OnFullDisk(int fd) : fd_(fd), saved_(::dup(fd)) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ok_ = saved_ >= 0 && full >= 0 && ::dup2(full, fd) == fd;
    if (full >= 0) ::close(full);
  }
  ~OnFullDisk() {
    if (saved_ >= 0) {
      ::dup2(saved_, fd_);
      ::close(saved_);
    }
    con::ResetStandardStreamsForTest();
  }
  bool ok() const { return ok_; }

 private:
  int fd_, saved_;
  bool ok_ = false;
};

TEST(StdOutput, TheFirstFailureOfEachStreamIsKeptWithItsReason) {
  con::ResetStandardStreamsForTest();
  {
    OnFullDisk full(STDOUT_FILENO);
    if (!full.ok()) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(con::StandardOutputFailure(), "");
    con::WriteStandardOutput("");  // nothing to write is no failure
    EXPECT_EQ(con::StandardOutputFailure(), "");
    con::WriteStandardOutput("lost\n");
    EXPECT_EQ(con::StandardOutputFailure(), std::strerror(ENOSPC));
    EXPECT_EQ(con::StandardErrorFailure(), "");
    EXPECT_FALSE(con::StandardOutputFailureSaid());
    con::MarkStandardOutputFailureSaid();
    EXPECT_TRUE(con::StandardOutputFailureSaid());
    // The check at the end leaves the stream open.
    con::CloseStandardOutput();
    EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1);
  }
  EXPECT_EQ(con::StandardOutputFailure(), "");
  EXPECT_FALSE(con::StandardOutputFailureSaid());
  {
    OnFullDisk full(STDERR_FILENO);
    if (!full.ok()) GTEST_SKIP() << "no /dev/full";
    con::WriteStandardError("lost\n");
    EXPECT_EQ(con::StandardErrorFailure(), std::strerror(ENOSPC));
    EXPECT_EQ(con::StandardOutputFailure(), "");
  }
}

}  // namespace
