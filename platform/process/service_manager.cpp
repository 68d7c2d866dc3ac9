// SPDX-License-Identifier: MIT
#include "platform/process/service_manager.h"

#if defined(VL3_HAVE_SYSTEMD)
#include <systemd/sd-daemon.h>
#endif

namespace dos {

namespace {

#if defined(VL3_HAVE_SYSTEMD)
void Send(const std::string& message) {
  // Fails only when the manager went away; nothing is to be done then.
  (void)sd_notify(0, message.c_str());
}
#else
void Send(const std::string&) {}
#endif

}  // namespace

bool ServiceNoticesBuiltIn() {
#if defined(VL3_HAVE_SYSTEMD)
  return true;
#else
  return false;
#endif
}

std::string ServiceStatusText(const std::string& status) {
  std::string text = status.substr(0, 200);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

void TellServiceReady(const std::string& status) {
  Send("READY=1\nSTATUS=" + ServiceStatusText(status));
}

void TellServiceStatus(const std::string& status) { Send("STATUS=" + ServiceStatusText(status)); }

void TellServiceStopping(const std::string& status) {
  Send("STOPPING=1\nSTATUS=" + ServiceStatusText(status));
}

int64_t ServiceWatchdogMs() {
#if defined(VL3_HAVE_SYSTEMD)
  uint64_t usec = 0;
  // The variables stay: they are the manager's word to this process only
  // (WATCHDOG_PID), and a child is not asked for pings.
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0)
    return static_cast<int64_t>(usec / 1000 > 0 ? usec / 1000 : 1);
#endif
  return 0;
}

void PingServiceWatchdog() { Send("WATCHDOG=1"); }

}  // namespace dos
