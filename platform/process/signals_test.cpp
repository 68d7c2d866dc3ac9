// SPDX-License-Identifier: MIT
#include "platform/process/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/process/child_process.h"

namespace dos {
namespace {

TEST(SignalInbox, SignalsArriveAsReportsNotInterruptions) {
  SignalInbox inbox;
  ASSERT_TRUE(inbox.Open());
  SignalReport none = inbox.Drain();
  EXPECT_FALSE(none.stop || none.reload || none.child_ended);

  // Held back: the default action (ending this test program) never runs.
  raise(SIGHUP);
  SignalReport r = inbox.Drain();
  EXPECT_TRUE(r.reload);
  EXPECT_FALSE(r.stop);

  raise(SIGTERM);
  raise(SIGINT);
  EXPECT_TRUE(inbox.Drain().stop);

  int c = 0;
  ASSERT_EQ(StartChild("/bin/true", {}, false, &c), 0);
  WaitForChild(c);
  EXPECT_TRUE(inbox.Drain().child_ended);
}

}  // namespace
}  // namespace dos
