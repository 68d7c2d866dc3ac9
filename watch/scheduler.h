// When to run what.  A pure state machine: the watcher tells it what
// happened and when, and asks it which runs are due.  No clock, no files.
//
// - A caller's report runs the moment the line's last-caller file is
//   written; it never waits for an index run (the index files are
//   replaced by rename, so a report reads the old pair or the new one).
//   A line written again while its report runs gets one more report
//   after it.
// - Message changes wait until the areas have been quiet for the settle
//   time, then one UPDATE runs for the line that logged on last.  Changes
//   during that UPDATE give one more after it: a burst costs at most two.
// - A touched user or area file is checked after the settle time; when
//   the board really changed, COMPILE runs (it also stands for any UPDATE
//   still due).
// - Never two index runs at once.  Once stopping, nothing new starts.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace watch {

enum class JobKind { kReport, kUpdate, kCompile };

struct Job {
  JobKind kind = JobKind::kReport;
  char line = 'R';  // the board line (task letter); unused for COMPILE
  bool operator==(const Job&) const = default;
};

class Scheduler {
 public:
  explicit Scheduler(int64_t settle_ms) : settle_ms_(settle_ms) {}

  // The first runs: with compile_first (no index yet) COMPILE, and the
  // reports of lines after it; else the reports at once.
  void Start(const std::vector<char>& lines, bool compile_first);

  void LastCallerWritten(char line, int64_t now);
  // A report for line, as after a logon, that does not make it the line
  // that logged on last.
  void ReportAgain(char line);
  void MessagesChanged(int64_t now);
  // The user file or an area file was written, added or removed.
  void BoardTouched(int64_t now);
  // The board is known to have changed (the settings were read anew and
  // scan other areas): COMPILE after the settle time, unasked.
  void BoardChanged(int64_t now);
  void JobEnded(const Job& job);
  void Stop() { stopping_ = true; }

  // The runs to start now.  board_changed is asked once the board has
  // been quiet after a touch: true when its users or areas differ.
  std::vector<Job> Due(int64_t now, const std::function<bool()>& board_changed);

  // Milliseconds until Due may give something new without news; -1 when
  // only news can.
  int64_t WaitMs(int64_t now) const;

  bool Stopping() const { return stopping_; }
  bool Finished() const { return stopping_ && !vl3_running_ && reports_running_.empty(); }
  bool Vl3Running() const { return vl3_running_; }
  char LatestLine() const { return latest_line_; }

 private:
  int64_t settle_ms_;
  bool stopping_ = false;
  char latest_line_ = 'R';

  std::vector<char> reports_due_;
  std::set<char> reports_running_;
  std::set<char> reports_again_;
  std::vector<char> reports_after_compile_;

  bool vl3_running_ = false;
  bool compile_due_ = false;
  bool messages_changed_ = false;
  int64_t messages_quiet_at_ = 0;
  bool board_touched_ = false;
  bool board_changed_ = false;
  int64_t board_quiet_at_ = 0;
};

}  // namespace watch
