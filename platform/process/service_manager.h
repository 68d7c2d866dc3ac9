// SPDX-License-Identifier: MIT
// What a daemon tells the service manager that started it (systemd, for a
// unit of Type=notify): when it serves, what it did last, when it goes
// away, and that its main loop still turns (the watchdog).  The manager
// names its socket in NOTIFY_SOCKET; without that variable, or in a build
// without libsystemd, every call here does nothing and costs nothing.
#pragma once
#include <cstdint>
#include <string>

namespace dos {

// True when this build can tell a service manager anything at all.
bool ServiceNoticesBuiltIn();

// The start-up work is done: from now on the daemon serves.  status is
// the line `systemctl status` shows.
void TellServiceReady(const std::string& status);
// What the daemon did last, for `systemctl status`.
void TellServiceStatus(const std::string& status);
// The daemon is stopping (on its own or as asked).
void TellServiceStopping(const std::string& status);

// The interval within which the manager wants to hear that the daemon is
// alive, in milliseconds; 0 when it wants nothing.
int64_t ServiceWatchdogMs();
// Alive: the manager's watchdog starts its interval again.
void PingServiceWatchdog();

// The text of a STATUS= line: one line of printable characters (a
// control byte becomes '?'), at most 200 of them.
std::string ServiceStatusText(const std::string& status);

}  // namespace dos
