// SPDX-License-Identifier: MIT
// The watcher's side of the DOS stand-ins (standin_request.h): it takes
// their requests from the start directory, runs what they ask and writes
// each answer back.
//
// - A report (GETVL3 n, VL3 GETMAIL n) is answered by the next report of
//   its line that starts after the request: the scheduler is asked for
//   one, so a line's report never runs twice at once, and the output of
//   that run is kept.
// - Any other vl3 run (UPDATE, COMPILE) waits until no vl3 run of the
//   watcher's own is going, then runs alone; the index lock keeps it
//   apart from one that starts meanwhile.
// - A request is taken only from a plain file of the start directory with
//   no other name, opened once and held open; its answer is written
//   through that descriptor, and only while the name still stands for
//   that file.  A request replaced meanwhile (by a symbolic link, another
//   file) is left alone, and said so.
// - A request found when the watcher starts is taken only while its
//   stand-in still waits; one given up ("X") is never run.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/process/child_process.h"
#include "watch/host.h"
#include "watch/scheduler.h"
#include "watch/standin_request.h"

namespace watch {

class StandinDesk {
 public:
  StandinDesk(Host* host, std::string start_dir, bool verbose)
      : host_(host), start_dir_(std::move(start_dir)), verbose_(verbose) {}
  // The vl3 that runs what is asked; the display files' directory is
  // written into the stand-ins of the start directory where it is not
  // theirs yet (they empty those files when no watcher answers).
  void SetBoard(const std::string& vl3, const std::string& output_path);
  // The title vl3's screen shows with "ABORTED", kept from vl3's settings
  // as the watcher last read them (SetBoard reads them too).
  void SetProgramTitle(std::string title) { program_title_ = std::move(title); }

  // A file in the start directory was written: a request in it is taken.
  void FileWritten(const std::string& name, Scheduler* scheduler);
  // At start: the requests whose stand-ins still wait.
  void TakeWaiting(Scheduler* scheduler);
  // Starts a line's report, keeping its output when it answers requests.
  uint16_t StartReport(char line, const std::string& program, const std::vector<std::string>& args,
                       int* child);
  // A report ended, having written output: the requests it answers get
  // their answer.
  void ReportEnded(const dos::ChildEnd& end, const std::string& output);
  // A report killed from outside runs again: its requests wait for that run.
  void ReportRestarted(int child);
  // Starts the next vl3 run asked for, unless vl3 is busy.
  void StartDue(bool vl3_busy);
  // True when the ended child was a run of the desk's own (answered now).
  bool ChildEnded(const dos::ChildEnd& end);
  bool Running() const { return vl3_child_ != 0; }
  // Stops the desk's vl3 run once it has run limit_ms (its end is
  // answered as any other); the ms until it would be due, or -1.
  int64_t StopOverdue(int64_t now, int64_t limit_ms);

 private:
  struct Pending {
    std::string name;  // the request file's name in the start directory
    RequestPlan plan;
    int64_t at_ms = 0;
    // The file taken as the request, held open: its answer goes into it
    // and nowhere else.
    std::shared_ptr<dos::File> file;
    dos::FileIdentity identity;
  };
  void Take(const std::string& name, Scheduler* scheduler, bool only_fresh);
  bool Known(const std::string& name) const;
  void Answer(const Pending& p, int exit_code, const std::string& text);
  void Log(const std::string& text);

  Host* host_;
  std::string start_dir_;
  bool verbose_;
  std::string vl3_;
  std::string program_title_;
  std::vector<Pending> reports_due_;                     // for the next report of their line
  std::map<int, std::vector<Pending>> reports_running_;  // by the report's child
  std::deque<Pending> vl3_due_;
  Pending vl3_running_;
  int vl3_child_ = 0;
  bool vl3_stopped_ = false;
};

}  // namespace watch
