// SPDX-License-Identifier: MIT
#include "platform/process/service_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "tests/testlib/board.h"

namespace dos {
namespace {

// The manager's end: a datagram socket named in NOTIFY_SOCKET.
class ManagerSocket {
 public:
  explicit ManagerSocket(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  }
  ~ManagerSocket() { close(fd_); }
  // Every message sent so far, one after another.
  std::string Messages() {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = recv(fd_, buf, sizeof buf, 0)) > 0;) all += std::string(buf, n) + "|";
    return all;
  }

 private:
  int fd_ = -1;
};

class ServiceManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    unsetenv("WATCHDOG_PID");
  }
  testboard::TempDir tmp_;
};

TEST_F(ServiceManagerTest, WithoutTheManagersSocketNothingIsSentOrAsked) {
  ManagerSocket manager(tmp_.path() + "/notify");
  setenv("WATCHDOG_USEC", "4000000", 1);  // a watchdog of a manager not listening
  TellServiceReady("ready");
  PingServiceWatchdog();
  EXPECT_EQ(manager.Messages(), "");
}

TEST_F(ServiceManagerTest, ReadyStatusWatchdogAndStopReachTheManager) {
  if (!ServiceNoticesBuiltIn()) GTEST_SKIP() << "built without libsystemd";
  ManagerSocket manager(tmp_.path() + "/notify");
  setenv("NOTIFY_SOCKET", (tmp_.path() + "/notify").c_str(), 1);
  EXPECT_EQ(ServiceWatchdogMs(), 0);
  setenv("WATCHDOG_USEC", "4000000", 1);
  EXPECT_EQ(ServiceWatchdogMs(), 4000);
  // Asked of another process: not this one's watchdog.
  setenv("WATCHDOG_PID", std::to_string(getpid() + 1).c_str(), 1);
  EXPECT_EQ(ServiceWatchdogMs(), 0);

  TellServiceReady("line 1: getvl3 1: exit 0, 3 ms");
  TellServiceStatus("a name with\na line end\x1b[2J");
  PingServiceWatchdog();
  TellServiceStopping("stopping");
  EXPECT_EQ(manager.Messages(),
            "READY=1\nSTATUS=line 1: getvl3 1: exit 0, 3 ms|"
            "STATUS=a name with?a line end?[2J|WATCHDOG=1|STOPPING=1\nSTATUS=stopping|");
  EXPECT_EQ(ServiceStatusText(std::string(300, 'x')).size(), 200u);
}

}  // namespace
}  // namespace dos
