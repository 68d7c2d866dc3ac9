// SPDX-License-Identifier: MIT
#include "watch/status_query.h"

#include "platform/process/instance_lock.h"
#include "watch/log_text.h"
#include "watch/status_record.h"

namespace watch {

int QueryStatus(const std::string& start_dir, std::string* out, std::string* err) {
  const std::string lock_path = start_dir + "/" + kLockFile;
  const dos::InstanceLockLook look = dos::LookAtInstanceLock(lock_path);
  if (look.state == dos::InstanceLockLook::State::kUnknown) {
    *err = "vl3watch: cannot tell whether a watcher runs: " + Printable(lock_path) + ": " +
           look.reason + "\n";
    return kStatusUnknown;
  }
  StatusRecord record;
  const bool recorded = ReadStatusFile(start_dir, &record) == 0;
  if (look.state == dos::InstanceLockLook::State::kFree) {
    *out = "vl3watch: no watcher runs on the board of this directory\n";
    // What the last one did, when it recorded anything: after a crash,
    // its last runs say what it was doing.
    if (recorded && record.pid != 0) {
      *out += "The last one (pid " + std::to_string(record.pid) + ", started " + record.since +
              ") recorded:\n" + DescribeStatusRecord(record);
    }
    return kStatusNotRunning;
  }
  const int pid = look.pid;
  *out = "vl3watch: pid " + (pid > 0 ? std::to_string(pid) : std::string("unknown")) + " watches";
  if (recorded && record.pid == pid && pid > 0) {
    *out += " since " + record.since + "\n" + DescribeStatusRecord(record);
  } else {
    // Started a moment ago: it has not written its record yet.
    *out += "; it has recorded nothing yet\n";
  }
  return kStatusRunning;
}

}  // namespace watch
