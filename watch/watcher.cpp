// SPDX-License-Identifier: MIT
#include "watch/watcher.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "config/companion_config.h"
#include "config/display_names.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/system.h"
#include "platform/process/child_process.h"
#include "platform/process/service_manager.h"
#include "platform/program_file/program_block.h"
#include "watch/board_names.h"
#include "watch/log_text.h"
#include "watch/logons_since.h"
#include "watch/run_outcome.h"

namespace watch {

namespace {

std::string LineName(const Job& job) {
  return job.kind == JobKind::kCompile ? std::string(1, kNoLine) : std::string(1, job.line);
}

uint64_t Fnv(uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

std::string DriveMessage(const std::string& dos_path) {
  char drive = dos_path.empty() ? '?' : dos_path[0];
  drive = dos::AsciiUpper(drive);
  return "vl3watch: " + Printable(dos_path) + ": drive " + std::string(1, drive) +
         ": is not mapped (set VL3_DRIVE_" + std::string(1, drive) +
         " to the directory the emulator mounts as " + std::string(1, drive) + ":)";
}

// Where a DOS path names a drive that has no mapping, the message; else
// empty.
std::string UnmappedDrive(const std::string& dos_path) {
  std::string host;
  return dos::ResolvePath(dos_path, &host) == dos::kBadDrive ? DriveMessage(dos_path)
                                                             : std::string();
}

// The Linux path a DOS path stands for, as far as the drive mapping tells
// (the path need not exist): for messages.
std::string LinuxPath(const std::string& dos_path) {
  std::string host;
  dos::ResolvePath(dos_path, &host);
  if (!host.empty()) return host;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const std::string root = dos::DriveRoot(dos_path[0]);
    if (root.empty()) return dos_path;
    std::string rest = dos_path.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return root + (rest.empty() || rest[0] == '/' ? "" : "/") + rest;
  }
  return dos_path;
}

// "C:\OPUS\USER.BBS (/srv/dosbox/c/OPUS/USER.BBS)"
std::string BothPaths(const std::string& dos_path) {
  const std::string host = LinuxPath(dos_path);
  return Printable(dos_path) + (host == dos_path ? "" : " (" + Printable(host) + ")");
}

}  // namespace

Watcher::Watcher(Host* host, Options options, std::string start_dir)
    : host_(host),
      options_(std::move(options)),
      start_dir_(std::move(start_dir)),
      scheduler_(options_.settle_ms, options_.new_user_wait_ms),
      retry_ms_(std::clamp<int64_t>(options_.settle_ms, 200, 2000)),
      desk_(host, start_dir_, options_.verbose) {}

void Watcher::Log(const std::string& text) {
  if (!capture_head_.empty() && captured_.empty() && text.rfind(capture_head_, 0) == 0)
    captured_ = text;
  host_->Log(Stamped(host_->Clock(), text));
}

bool Watcher::BoardFound(uint16_t areas_rc, const AreaTable& areas, uint16_t users_rc,
                         const BoardLayout& layout) {
  std::vector<std::string> missing;
  const auto absent = [](uint16_t rc) {
    return rc == dos::kFileNotFound || rc == dos::kPathNotFound;
  };
  if (users_rc != 0)
    missing.push_back(
        "the user file " + BothPaths(layout.user_file) +
        (absent(users_rc) ? " is missing" : " cannot be read: " + dos::NotedReason(users_rc)));
  if (areas_rc != 0)
    missing.push_back(
        "the area files' directory " + BothPaths(layout.system_path) +
        (absent(areas_rc) ? " is missing" : " cannot be listed: " + dos::NotedReason(areas_rc)));
  else if (areas.slots.empty())
    missing.push_back("no area file (SYSTEM*.BBS) in " + BothPaths(layout.system_path) +
                      " names a message directory");
  if (missing.empty()) return true;
  // Watching would be watching nothing: a start directory or a drive
  // mapping that is not the board's.
  for (const std::string& m : missing) host_->Log("vl3watch: no board here: " + m);
  host_->Log("vl3watch: the settings in " + Printable(vl3_) +
             " name these; start vl3watch in the board's start directory with the drives mapped "
             "as the emulator mounts them (VL3_DRIVE_C=...)");
  return false;
}

bool Watcher::LockStartDirectory() {
  int holder = 0;
  std::string reason;
  const std::string path = start_dir_ + "/" + kLockFile;
  switch (start_lock_.Take(path, &holder, &reason)) {
    case dos::InstanceLock::Outcome::kTaken: return true;
    case dos::InstanceLock::Outcome::kHeld:
      host_->Log("vl3watch: another watcher" +
                 (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string()) +
                 " watches the board in " + Printable(start_dir_) + "; it holds " +
                 Printable(path) + ".  This one ends and leaves it alone (vl3watch --status " +
                 "tells what it does)");
      return false;
    case dos::InstanceLock::Outcome::kRefused: break;
  }
  host_->Log("vl3watch: cannot lock " + Printable(path) + ": " + reason +
             " (it keeps a second watcher off the board)");
  return false;
}

bool Watcher::LockDisplayFiles() {
  std::string dir;
  // No such directory: getvl3 says so at every report; no other watcher
  // can write there either.
  if (dos::ResolvePath(display_path_, &dir) != 0) return true;
  const std::string path = dir + "/" + kLockFile;
  if (start_lock_.Holds(path)) return true;  // the start directory itself
  int holder = 0;
  std::string reason;
  switch (display_lock_.Take(path, &holder, &reason)) {
    case dos::InstanceLock::Outcome::kTaken: return true;
    case dos::InstanceLock::Outcome::kHeld:
      host_->Log("vl3watch: another watcher" +
                 (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string()) +
                 " writes the display files in " + BothPaths(display_path_) + "; it holds " +
                 Printable(path) + ".  This one ends and leaves them alone");
      return false;
    case dos::InstanceLock::Outcome::kRefused: break;
  }
  host_->Log("vl3watch: cannot lock " + Printable(path) + ": " + reason +
             " (it keeps a second watcher off the display files)");
  return false;
}

void Watcher::RecordRunEnd(const Job& job, const std::string& what) {
  const WallClock c = host_->Clock();
  const std::string stamp = Stamped(c, "");
  LastRun o{stamp.substr(0, stamp.size() - 1), "ended"};
  const std::string head = "line " + LineName(job) + ": " + what + ": ";
  if (captured_.rfind(head, 0) == 0) o.result = captured_.substr(head.size());
  switch (job.kind) {
    case JobKind::kReport: status_.reports[job.line] = o; break;
    case JobKind::kUpdate: status_.updates[job.line] = o; break;
    case JobKind::kCompile: status_.compile = o; break;
  }
  if (job.kind == JobKind::kReport &&
      std::find(status_.lines.begin(), status_.lines.end(), job.line) == status_.lines.end())
    status_.lines.push_back(job.line);
  status_.last = captured_.empty() ? head + o.result : captured_;
  WriteStatus();
  dos::TellServiceStatus(status_.last);
}

void Watcher::WriteStatus() {
  if (const uint16_t rc = WriteStatusFile(start_dir_, status_); rc != 0)
    Log("warning: cannot write " + Printable(start_dir_ + "/" + kStatusFile) + ": " +
        dos::NotedReason(rc) + " (vl3watch --status reads it)");
}

void Watcher::CheckReady() {
  if (ready_ || !running_.empty() || desk_.Running() || scheduler_.Vl3Running() ||
      scheduler_.Stopping() || scheduler_.WaitMs(host_->NowMs()) == 0)
    return;
  ready_ = true;
  if (options_.verbose) Log("the start-up runs have ended: serving");
  dos::TellServiceReady(status_.last.empty() ? std::string("serving") : status_.last);
}

int64_t Watcher::PingWatchdog(int64_t now) {
  if (watchdog_ms_ <= 0) return -1;
  // Pinged on every turn a quarter of the interval after the last one; the
  // loop turns at least every half interval.
  if (now - last_ping_ >= watchdog_ms_ / 4) {
    dos::PingServiceWatchdog();
    last_ping_ = now;
  }
  return std::max<int64_t>(0, last_ping_ + watchdog_ms_ / 2 - now);
}

bool Watcher::FindPrograms() {
  // As the board would find them: the copy in its start directory (the
  // DOS name in any case, else the Linux name), else the one installed
  // beside vl3watch.  A DOS program file left there is passed over.
  auto find = [&](const std::string& given, const char* dos_name, const char* name,
                  std::string* program) {
    if (!given.empty()) {
      *program = given;
    } else {
      *program = dos::OwnProgramDirectory() + "/" + name;
      dos::SearchRec rec;
      for (const char* n : {dos_name, name})
        if (dos::FindFirstEntry(n, 0, &rec) == 0 &&
            dos::IsRunnableProgram(start_dir_ + "/" + rec.name)) {
          *program = start_dir_ + "/" + rec.name;
          break;
        }
    }
    if (dos::IsRunnableProgram(*program)) return true;
    host_->Log("vl3watch: program not found: " + Printable(*program) +
               (given.empty() ? " (nor " + std::string(dos_name) + " or " + name + " in " +
                                    Printable(start_dir_) + ")"
                              : std::string()));
    return false;
  };
  return find(options_.vl3, "Vl3.exe", "vl3", &vl3_) &&
         find(options_.getvl3, "Getvl3.exe", "getvl3", &getvl3_);
}

bool Watcher::LoadBoard(bool fatal) {
  BoardLayout layout;
  uint16_t rc = LoadBoardLayout(vl3_, &layout);
  if (rc != 0) {
    host_->Log("vl3watch: " + Printable(vl3_) +
               (rc == 100 ? std::string(": not a vl3 program file (it carries no vl3 settings)")
                          : ": cannot read its settings: " + dos::NotedReason(rc)));
    return false;
  }
  for (const std::string* p : {&layout.user_file, &layout.system_path, &layout.output_path}) {
    if (std::string m = UnmappedDrive(*p); !m.empty()) {
      host_->Log(m);
      return false;
    }
  }
  AreaTable areas;
  const uint16_t areas_rc = ReadAreaTable(layout, &areas);
  if (areas_rc != 0 && !fatal)
    Log("warning: cannot list the area files in " + BothPaths(layout.system_path) + ": " +
        dos::NotedReason(areas_rc));
  std::vector<AreaSlot> scanned = ScannedAreas(layout, areas);
  for (const AreaSlot& a : scanned) {
    if (std::string m = UnmappedDrive(a.msg_path); !m.empty()) {
      host_->Log(m + " (area " + std::to_string(a.number) + ")");
      return false;
    }
  }
  std::vector<UserName> users;
  const uint16_t users_rc = ReadUserNames(layout, &users);
  if (users_rc != 0 && !fatal)
    Log("warning: cannot read the user file " + BothPaths(layout.user_file) + ": " +
        dos::NotedReason(users_rc));
  if (fatal && !BoardFound(areas_rc, areas, users_rc, layout)) return false;

  // The display files lie where getvl3's own settings say.
  config::CompanionConfig companion{};
  display_path_ =
      dos::ReadProgramBlock(getvl3_, config::kCompanionSection, &companion, sizeof companion) == 0
          ? companion.OutputPath.Get()
          : layout.output_path;

  BoardLayout old = layout_;
  layout_ = layout;
  if (!WatchPlaces(PlacesFor(scanned), fatal)) {
    layout_ = old;
    return false;
  }
  areas_ = areas;
  users_ = users;
  desk_.SetProgramTitle(layout_.settings.ProgramTitle.Get());
  return true;
}

std::vector<Watcher::Place> Watcher::PlacesFor(const std::vector<AreaSlot>& areas) const {
  std::vector<Place> places;
  Place start;
  start.start = true;
  places.push_back(start);
  Place users;
  users.dos_path = DosDirectoryOf(layout_.user_file);
  users.user_file = DosNameOf(layout_.user_file);
  places.push_back(users);
  Place system;
  system.dos_path = layout_.system_path;
  system.areas_files = true;
  places.push_back(system);
  for (const AreaSlot& a : areas) {
    Place p;
    p.dos_path = a.msg_path;
    p.area = a.number;
    places.push_back(p);
  }
  // A place already known keeps what was said about it.
  for (Place& p : places)
    for (const Place& q : places_)
      if (q.dos_path == p.dos_path && q.start == p.start && q.area == p.area)
        p.reported_gone = q.reported_gone;
  return places;
}

std::string Watcher::DescribePlace(const Place& p) const {
  std::string where = p.start ? start_dir_ : p.dos_path;
  if (p.area != 0) return "area " + std::to_string(p.area) + " directory " + Printable(where);
  if (p.start) return "start directory " + Printable(where);
  if (!p.user_file.empty()) return "user file directory " + Printable(where);
  return "area file directory " + Printable(where);
}

bool Watcher::WatchOne(Place* p, bool fatal) {
  std::string host = start_dir_;
  if (!p->start) {
    uint16_t rc = dos::ResolvePath(p->dos_path, &host);
    if (rc == dos::kBadDrive) {
      host_->Log(DriveMessage(p->dos_path));
      return !fatal;
    }
    if (rc != 0) host.clear();
  }
  // The start directory is named by its Linux path already.
  const std::string linux_side =
      p->start ? std::string() : " at " + Printable(host.empty() ? LinuxPath(p->dos_path) : host);
  int id = -1;
  dos::WatchStatus status = host.empty() ? dos::WatchStatus::kMissing : host_->Watch(host, &id);
  p->watch = -1;
  switch (status) {
    case dos::WatchStatus::kOk:
      p->watch = id;
      p->host_path = host;
      // A directory reached through a link is watched where the link
      // leads; the link may be pointed elsewhere later.
      p->target = host_->WatchTarget(host);
      if (p->target != host && next_link_check_ < 0) next_link_check_ = host_->NowMs() + retry_ms_;
      if (p->reported_gone) Log(DescribePlace(*p) + " is back");
      p->reported_gone = false;
      return true;
    case dos::WatchStatus::kMissing:
      if (!p->reported_gone)
        Log("warning: " + DescribePlace(*p) + " is missing; watching for it" + linux_side);
      break;
    case dos::WatchStatus::kWatchLimit:
    case dos::WatchStatus::kInstanceLimit: {
      const char* sysctl = status == dos::WatchStatus::kWatchLimit
                               ? "fs.inotify.max_user_watches"
                               : "fs.inotify.max_user_instances";
      std::string m = "cannot watch " + DescribePlace(*p) + linux_side +
                      ": the system's limit of inotify watches is reached; raise " + sysctl +
                      " (sysctl -w " + sysctl + "=524288)";
      if (fatal) {
        host_->Log("vl3watch: " + m);
        return false;
      }
      if (!p->reported_gone) Log("warning: " + m);
      break;
    }
    case dos::WatchStatus::kDenied:
      if (!p->reported_gone)
        Log("warning: cannot watch " + DescribePlace(*p) + linux_side + ": permission denied");
      break;
    case dos::WatchStatus::kFailed:
      if (!p->reported_gone) Log("warning: cannot watch " + DescribePlace(*p) + linux_side);
      break;
  }
  p->reported_gone = true;
  return true;
}

bool Watcher::WatchPlaces(std::vector<Place> places, bool fatal) {
  for (Place& p : places)
    if (!WatchOne(&p, fatal)) {
      for (const Place& q : places)
        if (q.watch >= 0 && std::none_of(places_.begin(), places_.end(),
                                         [&](const Place& o) { return o.watch == q.watch; }))
          host_->Unwatch(q.watch);
      return false;
    }
  // A directory no longer of interest stops being watched; one that still
  // is kept its watch (the kernel gives one watch per directory).
  std::set<int> kept;
  for (const Place& p : places)
    if (p.watch >= 0) kept.insert(p.watch);
  for (const Place& old : places_)
    if (old.watch >= 0 && kept.count(old.watch) == 0) {
      host_->Unwatch(old.watch);
      kept.insert(old.watch);  // once
    }
  places_ = std::move(places);
  bool missing =
      std::any_of(places_.begin(), places_.end(), [](const Place& p) { return p.watch < 0; });
  next_retry_ = missing ? host_->NowMs() + retry_ms_ : -1;
  return true;
}

void Watcher::RetryMissing() {
  const int64_t now = host_->NowMs();
  bool missing = false;
  for (Place& p : places_) {
    if (p.watch >= 0) continue;
    WatchOne(&p, false);
    if (p.watch < 0) {
      missing = true;
      continue;
    }
    // What happened while it was away is not known: look again.
    if (p.start) dos::ChangeDir(start_dir_);
    if (p.area != 0) scheduler_.MessagesChanged(now);
    if (!p.user_file.empty() || p.areas_files) scheduler_.BoardTouched(now);
  }
  next_retry_ = missing ? now + retry_ms_ : -1;
}

bool Watcher::BoardChanged() {
  bool changed = false;
  std::vector<UserName> users;
  if (ReadUserNames(layout_, &users) == 0 && users != users_) {
    Log("the board's users changed");
    users_ = std::move(users);
    changed = true;
  }
  AreaTable areas;
  if (ReadAreaTable(layout_, &areas) == 0 && !(areas == areas_)) {
    Log("the board's areas changed");
    areas_ = std::move(areas);
    WatchPlaces(PlacesFor(ScannedAreas(layout_, areas_)), false);
    changed = true;
  }
  return changed;
}

void Watcher::HandleEvent(const dos::DirEvent& ev) {
  const int64_t now = host_->NowMs();
  if (ev.kind == dos::DirEvent::kOverflow) {
    // Reports were dropped: a logon among them would go unanswered, so
    // every line with a caller gets its report again (the same caller's
    // report twice does no harm).
    Log("warning: the system dropped reports of changes; looking at everything again");
    // A message file may have gone among them: only COMPILE is sure.
    scheduler_.MessagesRenumbered(now);
    scheduler_.BoardTouched(now);
    // A last-caller file that changed meanwhile was a logon: its line
    // gets its UPDATE too.
    for (const auto& [line, name] : LastCallerFiles()) {
      lines_seen_.insert(line);
      if (CallerFileChanged(line, name))
        scheduler_.LastCallerWritten(line, now);
      else
        scheduler_.ReportAgain(line);
    }
    return;
  }
  bool gone = false;
  for (Place& p : places_) {
    if (p.watch < 0 || p.watch != ev.watch) continue;
    if (ev.kind == dos::DirEvent::kDirectoryGone) {
      gone = true;
      p.watch = -1;
      p.reported_gone = true;
      Log("warning: " + DescribePlace(p) + " is gone; watching for it to return");
      continue;
    }
    const bool whole = ev.kind != dos::DirEvent::kCreated;
    if (p.start && ev.kind == dos::DirEvent::kWritten) desk_.FileWritten(ev.name, &scheduler_);
    if (p.start && ev.kind == dos::DirEvent::kWritten)
      if (auto line = LineOfLastCallerFile(ev.name); line && CallerFileChanged(*line, ev.name)) {
        lines_seen_.insert(*line);
        scheduler_.LastCallerWritten(*line, now);
      }
    if (whole && !p.user_file.empty() && SameDosName(ev.name, p.user_file))
      scheduler_.BoardTouched(now);
    if (whole && p.areas_files && IsAreaFileName(ev.name)) scheduler_.BoardTouched(now);
    // A message file gone (deleted, renamed away by a pack): the index's
    // numbers may no longer name the messages.
    if (p.area != 0 && IsMessageFileName(ev.name)) {
      if (ev.kind == dos::DirEvent::kRemoved)
        scheduler_.MessagesRenumbered(now);
      else
        scheduler_.MessagesChanged(now);
    }
  }
  if (gone) {
    host_->Unwatch(ev.watch);
    if (next_retry_ < 0) next_retry_ = now + retry_ms_;
  }
}

void Watcher::StartJob(const Job& job, bool retried) {
  std::vector<std::string> args, env;
  std::string what;
  char line = job.line;
  const std::string* program = &vl3_;
  if (job.kind == JobKind::kUpdate && line != kNoLine && layout_.settings.RescanOnUpdate != 0 &&
      !LastCallerExists(line)) {
    // Its last-caller file is gone: the UPDATE could only abort.
    Log("line " + std::string(1, line) + ": no last-caller file; the UPDATE drops no read mail");
    line = kNoLine;
  }
  switch (job.kind) {
    case JobKind::kReport:
      program = &getvl3_;
      what = "getvl3";
      // The default line is the program's own default: no task word.
      if (line != 'R') args.push_back(std::string(1, line));
      break;
    case JobKind::kUpdate:
      what = "vl3 UPDATE";
      args.push_back("UPDATE");
      if (line == kNoLine)
        env.push_back("VL3_NO_CALLER=1");
      else if (line != 'R')
        args.push_back(std::string(1, line));
      break;
    case JobKind::kCompile:
      what = "vl3 COMPILE";
      args.push_back("COMPILE");
      break;
  }
  if (args.size() > (job.kind == JobKind::kReport ? 0u : 1u)) what += " " + args.back();
  Running r{job, what, host_->NowMs(), retried, false, std::string()};
  if (job.kind == JobKind::kCompile) r.built_from = BoardDigest();
  int child = 0;
  // A report may answer a DOS stand-in's request: the desk starts it.
  const uint16_t rc = job.kind == JobKind::kReport
                          ? desk_.StartReport(job.line, *program, args, &child)
                          : host_->Start(*program, args, env, &child);
  if (rc != 0) {
    Log("line " + LineName(job) + ": " + what + ": cannot start " + Printable(*program) +
        " (DOS error " + std::to_string(rc) + ")");
    scheduler_.JobEnded(job);
    return;
  }
  running_[child] = r;
  if (options_.verbose) Log("line " + LineName(job) + ": " + what + ": started");
}

void Watcher::JobEnded(const dos::ChildEnd& end) {
  auto it = running_.find(end.child);
  if (it == running_.end()) return;
  const Running r = it->second;
  running_.erase(it);
  const ChildOutput output = host_->TakeOutput(end.child);
  const std::string ms = std::to_string(host_->NowMs() - r.started_ms) + " ms";
  const std::string head = "line " + LineName(r.job) + ": " + r.what + ": ";
  if (options_.verbose)
    for (const std::string* text : {&output.out, &output.err})
      for (size_t at = 0; at < text->size();) {
        size_t nl = text->find('\n', at);
        if (nl == std::string::npos) nl = text->size();
        std::string l = text->substr(at, nl - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) host_->Log("  " + Printable(l));
        at = nl + 1;
      }
  const bool report = r.job.kind == JobKind::kReport;
  if (r.killed) {
    Log(head + "stopped, " + ms + (report ? "; its display files are emptied" : ""));
    if (report) EmptyDisplayFiles(r.job.line);
    desk_.ReportEnded(end, output.out);
    scheduler_.JobEnded(r.job);
    return;
  }
  if (end.signal != 0) {
    const std::string outcome = head + "killed by signal " + std::to_string(end.signal) + ", " + ms;
    // Killed from outside (the system short of memory, a sysop's kill):
    // once more, the work is still wanted.
    if (!r.retried && !scheduler_.Stopping()) {
      Log(outcome + "; running it again");
      if (report) desk_.ReportRestarted(end.child);
      StartJob(r.job, true);
      return;
    }
    Log(outcome + (report ? "; its display files are emptied" : ""));
    if (report) EmptyDisplayFiles(r.job.line);
    desk_.ReportEnded(end, output.out);
    scheduler_.JobEnded(r.job);
    return;
  }
  const std::string code = "exit " + std::to_string(end.exit_code) + ", " + ms;
  const RunOutcome outcome =
      report ? JudgeReport(r.job.line, end.exit_code, output)
             : JudgeIndexRun(layout_.settings.ProgramTitle.Get(), end.exit_code, output);
  // A line that never had a caller: nothing to show, which is no failure,
  // though getvl3 ends as it does for a missing last-caller file.
  const bool no_caller = report && !LastCallerExists(r.job.line);
  if (no_caller && end.exit_code == 0) {
    Log(head + code + "; no caller yet");
  } else if (!outcome.failed) {
    Log(head + code +
        (outcome.warning.empty() ? "" : "; it warned: " + Printable(outcome.warning)));
    if (r.job.kind == JobKind::kCompile) RecordBuiltFrom(r.built_from);
  } else {
    Log(head + "failed, " + code + (outcome.why.empty() ? "" : ": " + Printable(outcome.why)));
  }
  desk_.ReportEnded(end, output.out);
  scheduler_.JobEnded(r.job);
}

int64_t Watcher::StopOverdueRuns(int64_t now) {
  int64_t next = -1;
  for (auto& [child, r] : running_) {
    if (r.killed) continue;
    const bool report = r.job.kind == JobKind::kReport;
    const int64_t limit = report ? options_.report_limit_ms : options_.index_limit_ms;
    if (now - r.started_ms >= limit) {
      const std::string after =
          limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms";
      Log("line " + LineName(r.job) + ": " + r.what + ": still running after " + after + " (" +
          (report ? "--report-limit" : "--index-limit") + "); stopping it");
      r.killed = true;
      host_->Kill(child);
      continue;
    }
    const int64_t left = r.started_ms + limit - now;
    if (next < 0 || left < next) next = left;
  }
  return next;
}

void Watcher::FollowMovedLinks() {
  const int64_t now = host_->NowMs();
  bool links = false;
  for (Place& p : places_) {
    if (p.watch < 0) continue;
    const std::string target = host_->WatchTarget(p.host_path);
    if (target == p.target) {
      links = links || target != p.host_path;
      continue;
    }
    // Pointed elsewhere (or at nothing): watched anew where it leads now.
    const int old = p.watch;
    p.watch = -1;
    if (std::none_of(places_.begin(), places_.end(),
                     [&](const Place& q) { return q.watch == old; }))
      host_->Unwatch(old);
    if (!target.empty()) Log(DescribePlace(p) + " now leads to " + Printable(target));
    WatchOne(&p, false);
    if (p.watch < 0) {
      if (next_retry_ < 0) next_retry_ = now + retry_ms_;
      continue;
    }
    links = links || p.target != p.host_path;
    // Another directory: what it holds is not what the index knows.
    if (p.area != 0) scheduler_.BoardChanged(now);
    if (!p.user_file.empty() || p.areas_files) scheduler_.BoardTouched(now);
  }
  next_link_check_ = links ? now + retry_ms_ : -1;
}

int64_t Watcher::CheckCompileTime() {
  if (options_.compile_at < 0) return -1;
  const WallClock c = host_->Clock();
  const int day = c.date.year * 10000 + c.date.month * 100 + c.date.day;
  const int minute = c.time.hour * 60 + c.time.minute;
  // Started after today's time: the first one is tomorrow's.
  if (compile_day_ < 0) compile_day_ = minute >= options_.compile_at ? day : 0;
  if (day != compile_day_ && minute >= options_.compile_at) {
    compile_day_ = day;
    char at[32];
    std::snprintf(at, sizeof at, "%02d:%02d", options_.compile_at / 60, options_.compile_at % 60);
    Log(std::string("the nightly COMPILE (--compile-at ") + at + ")");
    scheduler_.CompileNow();
  }
  int64_t seconds = options_.compile_at * 60 - (minute * 60 + c.time.second);
  if (seconds <= 0) seconds += 24 * 3600;
  // Looked at again at least every minute: the clock may be set.
  return std::min<int64_t>(seconds * 1000, 60000);
}

void Watcher::EmptyDisplayFiles(char line) {
  const std::string suffix = line == 'R' ? std::string() : std::string(1, line);
  for (const std::string& path : {config::MailListPath(display_path_, suffix),
                                  config::MessageTextPath(display_path_, suffix)}) {
    if (!dos::Exists(path)) continue;
    dos::File f;
    if (f.Create(path) == 0 && f.Close() == 0) continue;
    Log("warning: cannot empty " + Printable(path) +
        ": it may still hold an earlier caller's list");
  }
}

std::string Watcher::BoardDigest() const {
  // The board as COMPILE is about to read it.
  std::vector<UserName> users;
  AreaTable areas;
  if (ReadUserNames(layout_, &users) != 0 || ReadAreaTable(layout_, &areas) != 0)
    return std::string();
  uint64_t h = 0xcbf29ce484222325ull;
  for (const UserName& u : users) h = Fnv(Fnv(h, u), std::string_view("\0", 1));
  for (const AreaSlot& a : ScannedAreas(layout_, areas))
    h = Fnv(h,
            std::to_string(a.number) + "|" + a.msg_path + "|" + std::to_string(a.privilege) + "\n");
  char text[64];
  std::snprintf(text, sizeof text, "vl3watch built-from %zu %016llx\r\n", users.size(),
                static_cast<unsigned long long>(h));
  return text;
}

bool Watcher::IndexBuiltFromBoard() {
  const std::string path = layout_.output_path + "\\" + kBuiltFromFile;
  const std::string now = BoardDigest();
  dos::File f;
  if (f.OpenRead(path) != 0) {
    // Never recorded (the first start, after a COMPILE by hand): the
    // index is taken as built from the board as it is.
    RecordBuiltFrom(now);
    return true;
  }
  char buf[128] = {};
  size_t got = 0;
  f.Read(buf, sizeof buf - 1, &got);
  f.Close();
  return !now.empty() && std::string(buf, got) == now;
}

void Watcher::RecordBuiltFrom(const std::string& digest) {
  if (digest.empty()) return;
  const std::string path = layout_.output_path + "\\" + kBuiltFromFile;
  dos::File f;
  if (f.Replace(path) == 0 && f.Write(digest) == 0 && f.Close() == 0) return;
  Log("warning: cannot write " + Printable(path));
}

bool Watcher::LastCallerExists(char line) const {
  const auto files = LastCallerFiles();
  return std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.first == line; });
}

bool Watcher::CallerFileChanged(char line, const std::string& name) {
  dos::FileStamp stamp;
  // A file already gone again is looked at by the report, which says so.
  if (!dos::ReadFileStamp(start_dir_ + "/" + name, &stamp)) return true;
  auto it = caller_stamps_.find(line);
  const char* skipped = nullptr;
  if (it != caller_stamps_.end() && it->second == stamp) skipped = " unchanged";
  // Emptied by a writer that is about to write it anew (DOSBox opens it
  // with truncation): its own close follows with the caller in it.
  if (stamp.size == 0) skipped = " empty, waiting for it to be written";
  if (skipped != nullptr) {
    if (options_.verbose) Log("line " + std::string(1, line) + ": " + Printable(name) + skipped);
    return false;
  }
  caller_stamps_[line] = stamp;
  return true;
}

std::vector<std::pair<char, std::string>> Watcher::LastCallerFiles() const {
  std::vector<std::pair<char, std::string>> files;
  dos::SearchRec rec;
  for (uint16_t more = dos::FindFirstEntry(start_dir_ + "/LASTUSE?.BBS", 0, &rec); more == 0;
       more = dos::FindNextEntry(&rec))
    if (auto line = LineOfLastCallerFile(rec.name)) files.emplace_back(*line, rec.name);
  return files;
}

void Watcher::WarnIfNoLastCaller() {
  if (!LastCallerFiles().empty()) return;
  const std::string dos_view = dos::ToDosView(start_dir_);
  Log("warning: no last-caller file (LASTUSER.BBS, LASTUSEn.BBS) in " + Printable(start_dir_) +
      (dos_view == start_dir_ ? "" : " (" + Printable(dos_view) + ")") +
      "; is this the board's start directory?  Watching for one");
}

int Watcher::Run() {
  // Nothing of the board is read or written before the lock is ours: a
  // second watcher leaves the first one's files alone.
  if (!LockStartDirectory()) return kExitBadSetUp;
  if (!FindPrograms() || !LoadBoard(true) || !LockDisplayFiles()) return kExitBadSetUp;
  {
    const std::string stamp = Stamped(host_->Clock(), "");
    status_.pid = dos::OwnProcessId();
    status_.since = stamp.substr(0, stamp.size() - 1);
    status_.lines = options_.lines;
    WriteStatus();
  }
  watchdog_ms_ = dos::ServiceWatchdogMs();
  last_ping_ = host_->NowMs();
  dos::TellServiceStatus("catching up");
  desk_.SetBoard(vl3_, display_path_);
  WarnIfNoLastCaller();
  // What happened while no one watched: mail tossed (an UPDATE finds it),
  // users or areas changed (only a COMPILE does).
  JobKind first = JobKind::kUpdate;
  if (!IndexFilesPresent(layout_)) {
    Log("no index files in " + Printable(layout_.output_path) + ": COMPILE first");
    first = JobKind::kCompile;
  } else if (!IndexBuiltFromBoard()) {
    Log("the board's users or areas changed since the index was built: COMPILE first");
    first = JobKind::kCompile;
  }
  if (options_.verbose) {
    std::string lines;
    for (char c : options_.lines) lines += (lines.empty() ? "" : ",") + std::string(1, c);
    Log("watching " + std::to_string(places_.size()) + " places for " + Printable(start_dir_) +
        " (lines " + lines + "), vl3 " + Printable(vl3_) + ", getvl3 " + Printable(getvl3_));
  }
  // The start-up reports are for the last-caller files as they are now.
  for (const auto& [line, name] : LastCallerFiles())
    if (std::find(options_.lines.begin(), options_.lines.end(), line) != options_.lines.end())
      CallerFileChanged(line, name);
  // A line whose caller came after the index was last written may have
  // read mail it lists: that line's UPDATE, lost with the watcher that
  // was to run it, runs now.
  std::vector<char> logged_on;
  if (first == JobKind::kUpdate && layout_.settings.RescanOnUpdate != 0)
    logged_on = LogonsSinceIndex(start_dir_, layout_);
  if (!logged_on.empty()) {
    std::string names;
    for (char c : logged_on) names += (names.empty() ? "" : ",") + std::string(1, c);
    Log("lines " + names + " had a logon since the index was written: UPDATE for each");
  }
  scheduler_.Start(options_.lines, first, logged_on);
  desk_.TakeWaiting(&scheduler_);

  for (;;) {
    int64_t now = host_->NowMs();
    int64_t wait = -1;
    auto sooner = [&](int64_t ms) {
      if (ms >= 0) wait = wait < 0 ? ms : std::min(wait, ms);
    };
    if (!scheduler_.Stopping()) {
      if (next_retry_ >= 0 && now >= next_retry_) RetryMissing();
      if (next_link_check_ >= 0 && now >= next_link_check_) FollowMovedLinks();
      sooner(CheckCompileTime());
    }
    for (const Job& job : scheduler_.Due(now, [this] { return BoardChanged(); })) StartJob(job);
    desk_.StartDue(scheduler_.Vl3Running() || scheduler_.Stopping());
    CheckReady();
    // Also while stopping: a stalled run holds the stop no longer than
    // its limit.
    sooner(StopOverdueRuns(now));
    sooner(desk_.StopOverdue(now, options_.index_limit_ms));
    if (scheduler_.Finished() && !desk_.Running()) break;
    sooner(scheduler_.WaitMs(now));
    if (!scheduler_.Stopping()) {
      if (next_retry_ >= 0) sooner(std::max<int64_t>(0, next_retry_ - now));
      if (next_link_check_ >= 0) sooner(std::max<int64_t>(0, next_link_check_ - now));
    }
    sooner(PingWatchdog(now));
    HostReports reports = host_->Wait(wait);
    for (const dos::DirEvent& ev : reports.events) HandleEvent(ev);
    for (const dos::ChildEnd& end : reports.ended) {
      if (desk_.ChildEnded(end)) continue;
      const auto it = running_.find(end.child);
      if (it == running_.end()) continue;
      const Job job = it->second.job;
      const std::string what = it->second.what;
      capture_head_ = "line " + LineName(job) + ": " + what + ": ";
      captured_.clear();
      JobEnded(end);
      capture_head_.clear();
      // Started once more (killed from outside): not its end yet.
      if (std::none_of(running_.begin(), running_.end(),
                       [&](const auto& r) { return r.second.job == job; }))
        RecordRunEnd(job, what);
    }
    if (reports.reload && !scheduler_.Stopping()) {
      Log("re-reading the settings and the areas");
      const std::vector<AreaSlot> scanned = ScannedAreas(layout_, areas_);
      const std::vector<UserName> users = users_;
      // Other settings may scan other areas or read another user file:
      // the index then no longer fits the board.
      if (LoadBoard(false) && (ScannedAreas(layout_, areas_) != scanned || users_ != users)) {
        Log("the settings name other areas or users");
        scheduler_.BoardChanged(host_->NowMs());
      }
    }
    if (reports.stop && !scheduler_.Stopping()) {
      std::string waiting;
      for (const auto& [child, r] : running_) waiting += (waiting.empty() ? "" : ", ") + r.what;
      Log(waiting.empty() ? std::string("stopping") : "stopping after " + waiting + " ends");
      dos::TellServiceStopping(waiting.empty() ? std::string("stopping")
                                               : "stopping after " + waiting + " ends");
      scheduler_.Stop();
    }
  }
  // While no one watches, no caller may be shown an earlier caller's
  // list: every line's display files are emptied.
  std::set<char> lines(options_.lines.begin(), options_.lines.end());
  lines.insert(lines_seen_.begin(), lines_seen_.end());
  for (const auto& [line, name] : LastCallerFiles()) lines.insert(line);
  std::string names;
  for (char line : lines) {
    EmptyDisplayFiles(line);
    names += (names.empty() ? "" : ",") + std::string(1, line);
  }
  Log("stopped; the display files of lines " + names + " are emptied");
  return kExitDone;
}

}  // namespace watch
