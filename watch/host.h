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
  // Waits up to timeout_ms (negative: until news) and returns the news.
  virtual HostReports Wait(int64_t timeout_ms) = 0;
  // One line for standard error, without its line end.
  virtual void Log(const std::string& line) = 0;
};

}  // namespace watch
