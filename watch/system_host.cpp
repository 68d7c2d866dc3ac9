// SPDX-License-Identifier: MIT
#include "watch/system_host.h"

#include <climits>

#include "platform/dos/std_output.h"
#include "platform/dos/system.h"
#include "platform/process/event_wait.h"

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

WallClock SystemHost::Clock() {
  // The date read on both sides of the time: a time read just after
  // midnight belongs to the later date.
  WallClock c;
  c.date = dos::ReadClockDate();
  c.time = dos::ReadClockTime();
  const dos::Date again = dos::ReadClockDate();
  if (again.day != c.date.day) {
    c.date = again;
    c.time = dos::ReadClockTime();
  }
  return c;
}

dos::WatchStatus SystemHost::Watch(const std::string& host_dir, int* watch) {
  return watch_.Add(host_dir, watch);
}

void SystemHost::Unwatch(int watch) { watch_.Remove(watch); }

SystemHost::~SystemHost() {
  for (auto& [child, files] : captures_) {
    dos::CloseCapture(files.first);
    dos::CloseCapture(files.second);
  }
}

std::string SystemHost::WatchTarget(const std::string& host_dir) {
  return dos::WatchTarget(host_dir);
}

uint16_t SystemHost::Start(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, int* child) {
  int out = -1, err = -1;
  uint16_t rc = dos::StartCapturedChild(program, args, env, child, &out, &err);
  if (rc == 0) captures_[*child] = {out, err};
  return rc;
}

void SystemHost::Kill(int child) { dos::KillChild(child); }

ChildOutput SystemHost::TakeOutput(int child) {
  ChildOutput o;
  auto it = captures_.find(child);
  if (it == captures_.end()) return o;
  // The screen output is answered to a DOS stand-in whole (a stand-in's
  // answer holds at most 60,000 bytes); of standard error only the end is
  // logged.
  o.out = dos::CapturedTail(it->second.first, 64 * 1024);
  o.err = dos::CapturedTail(it->second.second, 4096);
  dos::CloseCapture(it->second.first);
  dos::CloseCapture(it->second.second);
  captures_.erase(it);
  return o;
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
