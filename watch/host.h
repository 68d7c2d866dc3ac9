// SPDX-License-Identifier: MIT
// What the watcher needs of the system, in one interface: the real one
// is made of the platform's directory watches, child programs, signals
// and clock (system_host.h); tests drive the watcher with their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/system.h"
#include "platform/process/child_process.h"
#include "platform/process/file_watch.h"

namespace watch {

struct HostReports {
  std::vector<dos::DirEvent> events;
  std::vector<dos::ChildEnd> ended;
  bool stop = false;
  bool reload = false;
};

// The local date and time of day.
struct WallClock {
  dos::Date date{2000, 1, 1};
  dos::Time time{0, 0, 0};
};

// What a child wrote: of its standard output the last 64 KB, of its
// standard error the last few kilobytes.
struct ChildOutput {
  std::string out, err;
};

class Host {
 public:
  virtual ~Host() = default;
  virtual int64_t NowMs() = 0;
  virtual WallClock Clock() = 0;
  virtual dos::WatchStatus Watch(const std::string& host_dir, int* watch) = 0;
  virtual void Unwatch(int watch) = 0;
  // The directory a watch on host_dir lands on (links followed), or empty.
  virtual std::string WatchTarget(const std::string& host_dir) = 0;
  // 0 and the child's id, or a DOS code.  env: NAME=value words added to
  // the child's environment.
  virtual uint16_t Start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, int* child) = 0;
  // Stops a running child at once; its end is reported as any other.
  virtual void Kill(int child) = 0;
  // What an ended child wrote; asked once, after its end.
  virtual ChildOutput TakeOutput(int child) = 0;
  // Waits up to timeout_ms (negative: until news) and returns the news.
  virtual HostReports Wait(int64_t timeout_ms) = 0;
  // One line for standard error, without its line end.
  virtual void Log(const std::string& line) = 0;
};

}  // namespace watch
