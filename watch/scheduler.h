// SPDX-License-Identifier: MIT
// When to run what.  A pure state machine: the watcher tells it what
// happened and when, and asks it which runs are due.  No clock, no files.
//
// - At start one index run catches up with what happened while no one
//   watched (an UPDATE, or COMPILE when the board changed); the start-up
//   reports follow it.
// - A caller's report runs the moment the line's last-caller file is
//   written; it never waits for an UPDATE (the index files are replaced
//   by rename, so a report reads the old pair or the new one).  It waits,
//   up to the new-user wait, for a COMPILE due or running for a changed
//   board: a caller who has just registered is in the index only after
//   it.  A line written
//   again while its report runs gets one more report after it.
// - Message changes wait until the areas have been quiet for the settle
//   time, then one UPDATE runs for each line that had a logon since its
//   last UPDATE, one after another (read mail is dropped per line); with
//   no such line, one UPDATE for no line in particular (kNoLine).
//   Changes during those give one more round after them.
// - A message file deleted or renamed away (a pack renumbers an area)
//   makes the round a COMPILE instead: the index's numbers may name
//   other messages now, or none, and UPDATE only looks above the
//   highest number it has seen.
// - A touched user or area file is checked after the settle time (at
//   once when a caller waits); when the board really changed, COMPILE
//   runs (it also stands for any UPDATE still due).
// - Never two index runs at once.  Once stopping, nothing new starts.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace watch {

enum class JobKind { kReport, kUpdate, kCompile };

// The line of an UPDATE that no logon asked for: it drops no read mail.
inline constexpr char kNoLine = '-';

struct Job {
  JobKind kind = JobKind::kReport;
  char line = 'R';  // the board line (task letter); unused for COMPILE
  bool operator==(const Job&) const = default;
};

class Scheduler {
 public:
  Scheduler(int64_t settle_ms, int64_t new_user_wait_ms)
      : settle_ms_(settle_ms), new_user_wait_ms_(new_user_wait_ms) {}

  // The first runs: the index run first (kUpdate or kCompile), then the
  // reports of lines.  For kUpdate, logged_on: the lines whose read mail
  // the start's UPDATEs drop, one after another (none: one UPDATE for no
  // line).
  void Start(const std::vector<char>& lines, JobKind first,
             const std::vector<char>& logged_on = {});

  void LastCallerWritten(char line, int64_t now);
  // A report for line, as after a logon, that does not count as a logon.
  void ReportAgain(char line);
  void MessagesChanged(int64_t now);
  // A message file deleted or renamed away.
  void MessagesRenumbered(int64_t now);
  // The user file or an area file was written, added or removed.
  void BoardTouched(int64_t now);
  // The board is known to have changed (the settings were read anew and
  // scan other areas): COMPILE after the settle time, unasked.
  void BoardChanged(int64_t now);
  // COMPILE as soon as no other index run is busy (the nightly one).
  void CompileNow() { compile_due_ = true; }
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

 private:
  struct Held {
    char line;
    int64_t until;
  };
  void Release(char line);
  void HoldOrRun(char line, int64_t until, std::vector<Job>* jobs);

  int64_t settle_ms_;
  int64_t new_user_wait_ms_;
  bool stopping_ = false;

  std::vector<char> reports_due_;
  std::set<char> reports_running_;
  std::set<char> reports_again_;
  // Reports waiting for the start's index run or a COMPILE.
  std::vector<Held> held_;

  bool vl3_running_ = false;
  JobKind vl3_kind_ = JobKind::kUpdate;
  bool start_run_ = false;  // the start's index run is due or running
  bool compile_due_ = false;
  bool board_compile_ = false;  // the COMPILE due or running is for a changed board
  // Lines with a logon since their last UPDATE, in the order of logon.
  std::vector<char> logged_on_;
  // This round's UPDATEs still to run.
  std::vector<char> updates_due_;
  bool messages_changed_ = false;
  bool renumbered_ = false;  // among the changes, a message file gone
  int64_t messages_quiet_at_ = 0;
  bool board_touched_ = false;
  bool board_changed_ = false;
  int64_t board_quiet_at_ = 0;
};

}  // namespace watch
