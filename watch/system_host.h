// The watcher's host on this system: directory watches, child programs,
// signals and the clock of the platform layer, log lines on standard
// error.
#pragma once
#include <map>

#include "platform/child_process.h"
#include "platform/file_watch.h"
#include "platform/signals.h"
#include "watch/host.h"

namespace watch {

class SystemHost : public Host {
 public:
  explicit SystemHost(bool show_program_output) : show_output_(show_program_output) {}
  // Starts holding the signals and opens the watch; on failure *error
  // says why.
  bool Open(std::string* error);

  int64_t NowMs() override;
  std::string TimeOfDay() override;
  dos::WatchStatus Watch(const std::string& host_dir, int* watch) override;
  void Unwatch(int watch) override;
  uint16_t Start(const std::string& program, const std::vector<std::string>& args,
                 int* child) override;
  uint16_t StartKeepingOutput(const std::string& program, const std::vector<std::string>& args,
                              int* child) override;
  std::string TakeOutput(int child, size_t limit) override;
  HostReports Wait(int64_t timeout_ms) override;
  void Log(const std::string& line) override;

 private:
  bool show_output_;
  dos::FileWatch watch_;
  dos::SignalInbox signals_;
  std::map<int, dos::KeptOutput> kept_;
};

}  // namespace watch
