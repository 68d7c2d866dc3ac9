// SPDX-License-Identifier: MIT
// What a running watcher did last, for `vl3watch --status`: each line's
// last report and last UPDATE, the last COMPILE, with their times and
// results as the log gave them.  The watcher keeps it in a small file in
// the start directory beside its lock file, written anew in one step
// (a new file renamed over the old one, never written through a link)
// after every run that ends.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace watch {

// In the start directory: the lock that keeps a second watcher off the
// board (it names the running watcher's process id), the record, and the
// record while it is written.
inline constexpr const char* kLockFile = "VL3WATCH.LCK";
inline constexpr const char* kStatusFile = "VL3WATCH.STA";
inline constexpr const char* kStatusShadow = "VL3WATCH.ST$";

struct LastRun {
  std::string when;    // "2027-01-01 12:00:01", empty: none yet
  std::string result;  // as logged after the run's name: "exit 0, 12 ms"
  bool operator==(const LastRun&) const = default;
};

struct StatusRecord {
  int pid = 0;
  std::string since;        // when the watcher started
  std::string last;         // the log line of the run that ended last
  std::vector<char> lines;  // the board lines, in the order shown
  std::map<char, LastRun> reports;
  std::map<char, LastRun> updates;  // kNoLine: an UPDATE for no line
  LastRun compile;
  bool operator==(const StatusRecord&) const = default;
};

std::string FormatStatusRecord(const StatusRecord& record);
// False when the text is no record.  Every text read is made printable
// and cut to a length a line can show.
bool ParseStatusRecord(std::string_view text, StatusRecord* record);

// What --status prints of a record: lines of at most 80 columns, each
// with its line end.
std::string DescribeStatusRecord(const StatusRecord& record);

// Writes the record as start_dir/VL3WATCH.STA (a host path) in one step.
// 0, or the DOS code of the failure.
uint16_t WriteStatusFile(const std::string& start_dir, const StatusRecord& record);
// 0 and the record, or a DOS code (13: the file holds no record).
uint16_t ReadStatusFile(const std::string& start_dir, StatusRecord* record);

}  // namespace watch
