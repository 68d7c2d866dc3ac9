// SPDX-License-Identifier: MIT
// The watcher's host on this system: directory watches, child programs,
// signals and the clock of the platform layer, log lines on standard
// error.
#pragma once
#include <map>
#include <utility>

#include "platform/process/file_watch.h"
#include "platform/process/signals.h"
#include "watch/host.h"

namespace watch {

class SystemHost : public Host {
 public:
  SystemHost() = default;
  ~SystemHost() override;
  // Starts holding the signals and opens the watch; on failure *error
  // says why.
  bool Open(std::string* error);

  int64_t NowMs() override;
  WallClock Clock() override;
  dos::WatchStatus Watch(const std::string& host_dir, int* watch) override;
  void Unwatch(int watch) override;
  std::string WatchTarget(const std::string& host_dir) override;
  uint16_t Start(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, int* child) override;
  void Kill(int child) override;
  ChildOutput TakeOutput(int child) override;
  HostReports Wait(int64_t timeout_ms) override;
  void Log(const std::string& line) override;

 private:
  dos::FileWatch watch_;
  dos::SignalInbox signals_;
  // Each running child's two capture files.
  std::map<int, std::pair<int, int>> captures_;
};

}  // namespace watch
