// SPDX-License-Identifier: MIT
// vl3watch: the bridge between a board that cannot start Linux programs
// (it runs inside a DOS emulator) and the mail programs.  It watches the
// board's directories and runs getvl3, vl3 UPDATE and vl3 COMPILE as the
// scheduler says, one line on standard error per run.
//
// Each kind of file the board writes is told apart in HandleEvent, by the
// place it lies in (Place) and its name; a new kind is one more test
// there and one more call into the scheduler.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "watch/board_layout.h"
#include "watch/host.h"
#include "watch/options.h"
#include "watch/scheduler.h"
#include "watch/standin_desk.h"

namespace watch {

// The ends of a watcher run.
inline constexpr int kExitDone = 0;
inline constexpr int kExitBadSetUp = 2;

class Watcher {
 public:
  // start_dir: the host path of the current directory (the board's start
  // directory), shown in messages.
  Watcher(Host* host, Options options, std::string start_dir);

  // Until SIGTERM or SIGINT (then 0, once running programs ended and the
  // display files are emptied), or 2 when the board cannot be watched as
  // set up.
  int Run();

  // The file, beside the index files, that tells which users and areas
  // the index was last built from.
  static constexpr const char* kBuiltFromFile = "VL3WATCH.DAT";

 private:
  struct Running {
    Job job;
    std::string what;  // "getvl3 1", "vl3 UPDATE 1"
    int64_t started_ms = 0;
    bool retried = false;    // started again after a signal ended it
    bool killed = false;     // stopped by us, past its time limit
    std::string built_from;  // COMPILE: the board it started on
  };
  // One watched directory and what it holds for the board.  Two of them
  // naming one directory share its watch.
  struct Place {
    std::string dos_path;  // as the settings give it; empty: start dir
    std::string host_path;
    std::string target;  // the directory watched, links followed
    int watch = -1;      // -1 while not watched
    bool start = false;  // the last-caller files
    bool areas_files = false;
    std::string user_file;  // the user file's name, when it lies here
    int area = 0;           // an area's message directory
    bool reported_gone = false;
  };

  bool FindPrograms();
  // Reads the settings, the area files and the users; false (message
  // given) when they cannot be used.  fatal: at start, an unusable
  // setting ends the run.
  bool LoadBoard(bool fatal);
  std::vector<Place> PlacesFor(const std::vector<AreaSlot>& areas) const;
  // Watches every place; false after a message when watching is refused
  // for a reason that will not pass (the kernel's limits).
  bool WatchPlaces(std::vector<Place> places, bool fatal);
  bool WatchOne(Place* p, bool fatal);
  void RetryMissing();
  bool BoardChanged();
  void HandleEvent(const dos::DirEvent& ev);
  void StartJob(const Job& job, bool retried = false);
  void JobEnded(const dos::ChildEnd& end);
  // Stops the runs past their time limit; the milliseconds until the next
  // limit, or -1.
  int64_t StopOverdueRuns(int64_t now);
  // Follows the watched places that are links to where they lead now.
  void FollowMovedLinks();
  // Asks the scheduler for the nightly COMPILE when its time has come;
  // the milliseconds until it is worth looking again, or -1.
  int64_t CheckCompileTime();
  // Empties the line's display files (a report cut short, or the watcher
  // going away), so the board never shows an earlier caller's list.
  void EmptyDisplayFiles(char line);
  std::string BoardDigest() const;
  bool IndexBuiltFromBoard();
  void RecordBuiltFrom(const std::string& digest);
  bool LastCallerExists(char line) const;
  void WarnIfNoLastCaller();
  // A last-caller file reported written: true when it differs from the
  // version the line's latest report was for (and that is now this one)
  // and is not empty.
  bool CallerFileChanged(char line, const std::string& name);
  // The last-caller files in the start directory, with their lines.
  std::vector<std::pair<char, std::string>> LastCallerFiles() const;
  void Log(const std::string& text);
  std::string DescribePlace(const Place& p) const;

  Host* host_;
  Options options_;
  std::string start_dir_;
  Scheduler scheduler_;
  std::string vl3_, getvl3_;
  BoardLayout layout_;
  AreaTable areas_;
  std::vector<UserName> users_;
  std::string display_path_;  // getvl3's OutputPath
  std::set<char> lines_seen_;
  std::vector<Place> places_;
  std::map<int, Running> running_;
  // Each line's last-caller file as its latest report was asked for.
  std::map<char, dos::FileStamp> caller_stamps_;
  int64_t retry_ms_;
  int64_t next_retry_ = -1;
  bool limit_reported_ = false;
  int64_t next_link_check_ = -1;
  int compile_day_ = -1;  // the day (yyyymmdd) whose nightly COMPILE is asked for
  StandinDesk desk_;  // the DOS stand-ins' requests
};

}  // namespace watch
