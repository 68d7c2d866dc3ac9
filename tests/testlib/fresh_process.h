// SPDX-License-Identifier: MIT
// The run-time's and the console's process-wide state made fresh for an
// in-process run, and made fresh again when the run is over, so that no
// exit handler, break flag, screen or scripted key reaches the next test.
#pragma once
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace testboard {

// The console's reset comes second: it registers the end hooks again.
inline void ResetProcessState() {
  rt::ResetForTest();
  con::ResetForTest();
}

class FreshProcess {
 public:
  FreshProcess() { ResetProcessState(); }
  ~FreshProcess() { ResetProcessState(); }
  FreshProcess(const FreshProcess&) = delete;
  FreshProcess& operator=(const FreshProcess&) = delete;
};

}  // namespace testboard
