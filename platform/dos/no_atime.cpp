// SPDX-License-Identifier: MIT
#include "platform/dos/no_atime.h"

#include <fcntl.h>

#include <atomic>

namespace dos {

namespace {

// The scan's workers open files too.
std::atomic<bool> no_atime{true};

}  // namespace

int NoAtimeFlag() { return no_atime.load(std::memory_order_relaxed) ? O_NOATIME : 0; }

void DropNoAtime() { no_atime.store(false, std::memory_order_relaxed); }

}  // namespace dos
