#include "watch/system_host.h"

#include <climits>
#include <cstdio>

#include "platform/event_wait.h"
#include "platform/std_output.h"
#include "platform/system.h"

namespace watch {

bool SystemHost::Open(std::string* error) {
  // Signals first: a child that ends before the inbox exists would be
  // missed.
  if (!signals_.Open()) {
    *error = "cannot take the signals";
    return false;
  }
  switch (watch_.Open()) {
    case dos::WatchStatus::kOk: return true;
    case dos::WatchStatus::kInstanceLimit:
      *error =
          "the system's limit of inotify instances is reached; raise fs.inotify.max_user_instances "
          "(sysctl -w fs.inotify.max_user_instances=1024)";
      return false;
    default: *error = "cannot watch directories (inotify)"; return false;
  }
}

int64_t SystemHost::NowMs() { return dos::MonotonicMs(); }

std::string SystemHost::TimeOfDay() {
  dos::Time t = dos::ReadClockTime();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

dos::WatchStatus SystemHost::Watch(const std::string& host_dir, int* watch) {
  return watch_.Add(host_dir, watch);
}

void SystemHost::Unwatch(int watch) { watch_.Remove(watch); }

uint16_t SystemHost::Start(const std::string& program, const std::vector<std::string>& args,
                           int* child) {
  return dos::StartChild(program, args, show_output_, child);
}

uint16_t SystemHost::StartKeepingOutput(const std::string& program,
                                        const std::vector<std::string>& args, int* child) {
  dos::KeptOutput out;
  if (uint16_t rc = out.Open(); rc != 0) return rc;
  if (uint16_t rc = dos::StartChild(program, args, out, child); rc != 0) return rc;
  kept_[*child] = std::move(out);
  return 0;
}

std::string SystemHost::TakeOutput(int child, size_t limit) {
  auto it = kept_.find(child);
  if (it == kept_.end()) return {};
  std::string out = it->second.Read(limit);
  kept_.erase(it);
  return out;
}

HostReports SystemHost::Wait(int64_t timeout_ms) {
  HostReports r;
  int ms = timeout_ms < 0 ? -1 : timeout_ms > INT_MAX ? INT_MAX : static_cast<int>(timeout_ms);
  if (ms != 0) dos::WaitForReports(watch_, signals_, ms);
  watch_.Drain(&r.events);
  dos::SignalReport s = signals_.Drain();
  r.stop = s.stop;
  r.reload = s.reload;
  // Reaped on every wake, not only on SIGCHLD: the signal is one for any
  // number of ended children.
  dos::ReapEndedChildren(&r.ended);
  return r;
}

void SystemHost::Log(const std::string& line) { con::WriteStandardError(line + "\n"); }

}  // namespace watch
