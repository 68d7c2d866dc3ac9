// What the watcher needs of the system, in one interface: the real one
// is made of the platform's directory watches, child programs, signals
// and clock (system_host.h); tests drive the watcher with their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/file_watch.h"

namespace watch {

struct HostReports {
  std::vector<dos::DirEvent> events;
  std::vector<dos::ChildEnd> ended;
  bool stop = false;
  bool reload = false;
};

class Host {
 public:
  virtual ~Host() = default;
  virtual int64_t NowMs() = 0;
  // "15:04:05"
  virtual std::string TimeOfDay() = 0;
  virtual dos::WatchStatus Watch(const std::string& host_dir, int* watch) = 0;
  virtual void Unwatch(int watch) = 0;
  // 0 and the child's id, or a DOS code.
  virtual uint16_t Start(const std::string& program, const std::vector<std::string>& args,
                         int* child) = 0;
  // As Start, with the child's standard output kept until TakeOutput
  // (the programs' screen output, shown by a DOS stand-in).  A host that
  // keeps none starts the child as Start does.
  virtual uint16_t StartKeepingOutput(const std::string& program,
                                      const std::vector<std::string>& args, int* child) {
    return Start(program, args, child);
  }
  // The kept output of an ended child, at most limit bytes; empty when
  // none was kept.  Once.
  virtual std::string TakeOutput(int /*child*/, size_t /*limit*/) { return {}; }
  // Waits up to timeout_ms (negative: until news) and returns the news.
  virtual HostReports Wait(int64_t timeout_ms) = 0;
  // One line for standard error, without its line end.
  virtual void Log(const std::string& line) = 0;
};

}  // namespace watch
