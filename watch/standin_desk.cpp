// SPDX-License-Identifier: MIT
#include "watch/standin_desk.h"

#include <algorithm>
#include <filesystem>

#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_file.h"
#include "watch/board_layout.h"
#include "watch/log_text.h"
#include "watch/run_outcome.h"
#include "watch/standin_block.h"

namespace watch {

namespace {

// A request is a line of words; anything longer is no request of ours.
constexpr size_t kMaxRequest = 512;
// The most output read back from a run; the answer keeps kMaxAnswerText.
constexpr size_t kMaxOutput = 1 << 18;

std::string LineName(const RequestPlan& plan) { return std::string(1, plan.line); }

// Still waited for: younger than its stand-in's wait.
bool Fresh(const std::string& path, int wait_seconds) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return false;
  return std::filesystem::file_time_type::clock::now() - written <
         std::chrono::seconds(wait_seconds);
}

}  // namespace

void StandinDesk::Log(const std::string& text) { host_->Log(Stamped(host_->Clock(), text)); }

bool StandinDesk::Known(const std::string& name) const {
  auto named = [&](const Pending& p) { return p.name == name; };
  if (std::any_of(reports_due_.begin(), reports_due_.end(), named)) return true;
  if (std::any_of(vl3_due_.begin(), vl3_due_.end(), named)) return true;
  for (const auto& [child, list] : reports_running_)
    if (std::any_of(list.begin(), list.end(), named)) return true;
  return vl3_child_ != 0 && vl3_running_.name == name;
}

void StandinDesk::Take(const std::string& name, Scheduler* scheduler, bool only_fresh) {
  if (!IsRequestFileName(name) || Known(name) || scheduler->Stopping()) return;
  const std::string path = start_dir_ + "/" + name;
  // A stand-in makes a plain file; the answer is never written through a
  // link to some other file, nor into a file that has other names.
  dos::FileIdentity identity;
  bool link = false;
  if (!dos::EntryIdentity(path, &identity, &link)) return;
  if (link) {
    Log("warning: " + Printable(name) + " is a symbolic link, no stand-in's request; left alone");
    return;
  }
  auto file = std::make_shared<dos::File>();
  // Replaced by a link since it was looked at: the open refuses it.
  if (file->OpenInPlace(path) != 0 || !file->Identity(&identity)) {
    Log("warning: " + Printable(name) + " cannot be opened as a plain file; left alone");
    return;
  }
  if (identity.links > 1) {
    Log("warning: " + Printable(name) + " has " + std::to_string(identity.links) +
        " names (hard links), no stand-in's request; left alone");
    return;
  }
  char buf[kMaxRequest];
  size_t got = 0;
  if (file->Read(buf, sizeof buf, &got) != 0) got = 0;
  StandinRequest request;
  std::string why;
  const RequestState state = ParseRequest(std::string_view(buf, got), &request, &why);
  if (state == RequestState::kUnreadable) {
    Log("warning: " + Printable(name) + ": " + why + "; left alone");
    return;
  }
  if (state != RequestState::kWaiting) return;
  if (only_fresh && !Fresh(path, request.wait_seconds)) {
    if (verbose_) Log(Printable(name) + ": its stand-in no longer waits; left alone");
    return;
  }
  Pending p{name, PlanFor(request), host_->NowMs(), std::move(file), identity};
  switch (p.plan.kind) {
    case RequestPlan::kRefused:
      Log("line " + LineName(p.plan) + ": " + Printable(p.plan.what) + " (" + Printable(name) +
          "): not run for a stand-in");
      Answer(p, 0, p.plan.refusal);
      break;
    case RequestPlan::kReport:
      if (verbose_)
        Log("line " + LineName(p.plan) + ": " + Printable(name) + " waits for a report");
      reports_due_.push_back(std::move(p));
      scheduler->ReportAgain(reports_due_.back().plan.line);
      break;
    case RequestPlan::kVl3: vl3_due_.push_back(std::move(p)); break;
  }
}

void StandinDesk::SetBoard(const std::string& vl3, const std::string& output_path) {
  vl3_ = vl3;
  BoardLayout layout;
  program_title_ =
      LoadBoardLayout(vl3, &layout) == 0 ? layout.settings.ProgramTitle.Get() : std::string();
  for (const char* name : kStandinNames) {
    dos::SearchRec rec;
    if (dos::FindFirstEntry(start_dir_ + "/" + name, 0, &rec) != 0) continue;
    const std::string path = start_dir_ + "/" + rec.name;
    // A .COM program is at most 64 KB.
    std::string bytes(1 << 16, '\0');
    bytes.resize(dos::File::Peek(path, bytes.data(), bytes.size()));
    if (!IsStandin(bytes) || StandinOutputPath(bytes) == output_path) continue;
    // Only the board's own copy is written: not what a link leads to, nor
    // a copy that other names (another board's) share.
    const std::string kept = "; left alone, it empties the display files in " +
                             Printable(StandinOutputPath(bytes)) + " when no watcher answers";
    dos::FileIdentity id;
    bool link = false;
    if (dos::EntryIdentity(path, &id, &link) && link) {
      Log("warning: " + Printable(rec.name) + " is a symbolic link" + kept);
      continue;
    }
    dos::File f;
    uint16_t rc = f.OpenInPlace(path);
    if (rc == 0 && f.Identity(&id) && id.links > 1) {
      Log("warning: " + Printable(rec.name) + " has " + std::to_string(id.links) +
          " names (hard links to a shared copy)" + kept);
      continue;
    }
    // What is written is made of the file in hand.
    size_t got = 0;
    bytes.assign(1 << 16, '\0');
    if (rc == 0) rc = f.Read(bytes.data(), bytes.size(), &got);
    bytes.resize(got);
    if (rc == 0 && !IsStandin(bytes)) continue;
    if (rc == 0 && !SetStandinOutputPath(&bytes, output_path)) {
      Log("warning: " + Printable(rec.name) + ": the display files' directory " +
          Printable(output_path) + " is too long for it");
      continue;
    }
    if (rc == 0) rc = f.Seek(0);
    if (rc == 0) rc = f.Write(bytes);
    const uint16_t closed = f.Close();
    if (rc == 0) rc = closed;
    Log(rc == 0 ? Printable(rec.name) + ": the display files are in " + Printable(output_path)
                : "warning: cannot write " + Printable(rec.name) + " (DOS error " +
                      std::to_string(rc) + ")" + kept);
  }
}

void StandinDesk::FileWritten(const std::string& name, Scheduler* scheduler) {
  Take(name, scheduler, false);
}

void StandinDesk::TakeWaiting(Scheduler* scheduler) {
  dos::SearchRec rec;
  std::vector<std::string> names;
  for (uint16_t more = dos::FindFirstEntry(start_dir_ + "/*.REQ", 0, &rec); more == 0;
       more = dos::FindNextEntry(&rec))
    names.push_back(rec.name);
  for (const std::string& name : names) Take(name, scheduler, true);
}

uint16_t StandinDesk::StartReport(char line, const std::string& program,
                                  const std::vector<std::string>& args, int* child) {
  std::vector<Pending> answered;
  for (auto it = reports_due_.begin(); it != reports_due_.end();) {
    if (it->plan.line == line) {
      answered.push_back(std::move(*it));
      it = reports_due_.erase(it);
    } else {
      ++it;
    }
  }
  const uint16_t rc = host_->Start(program, args, {}, child);
  if (answered.empty()) return rc;
  if (rc != 0) {
    for (const Pending& p : answered)
      Answer(p, rc, "vl3watch: cannot start " + Printable(program) + "\r\n");
    return rc;
  }
  reports_running_[*child] = std::move(answered);
  return 0;
}

void StandinDesk::ReportEnded(const dos::ChildEnd& end, const std::string& output) {
  auto it = reports_running_.find(end.child);
  if (it == reports_running_.end()) return;
  std::string text = DosScreenText(output.substr(0, kMaxOutput), false);
  int code = end.exit_code;
  if (end.signal != 0) {
    // Stopped past its limit, or killed twice: its files are emptied.
    text += "vl3watch: the report was stopped; no mail list this time\r\n";
    code = 255;
  }
  for (const Pending& p : it->second) Answer(p, code, text);
  reports_running_.erase(it);
}

void StandinDesk::ReportRestarted(int child) {
  auto it = reports_running_.find(child);
  if (it == reports_running_.end()) return;
  // The run that starts next for the line answers them.
  reports_due_.insert(reports_due_.begin(), std::make_move_iterator(it->second.begin()),
                      std::make_move_iterator(it->second.end()));
  reports_running_.erase(it);
}

void StandinDesk::StartDue(bool vl3_busy) {
  if (vl3_busy || vl3_child_ != 0 || vl3_due_.empty()) return;
  Pending p = std::move(vl3_due_.front());
  vl3_due_.pop_front();
  int child = 0;
  if (uint16_t rc = host_->Start(vl3_, p.plan.args, {}, &child); rc != 0) {
    Log("line " + LineName(p.plan) + ": " + Printable(p.plan.what) + ": cannot start " +
        Printable(vl3_) + " (DOS error " + std::to_string(rc) + ")");
    Answer(p, rc, "vl3watch: cannot start " + Printable(vl3_) + "\r\n");
    return;
  }
  p.at_ms = host_->NowMs();
  vl3_running_ = std::move(p);
  vl3_child_ = child;
  vl3_stopped_ = false;
}

int64_t StandinDesk::StopOverdue(int64_t now, int64_t limit_ms) {
  if (vl3_child_ == 0 || vl3_stopped_) return -1;
  if (now - vl3_running_.at_ms < limit_ms) return vl3_running_.at_ms + limit_ms - now;
  Log("line " + LineName(vl3_running_.plan) + ": " + Printable(vl3_running_.plan.what) + " (" +
      Printable(vl3_running_.name) + "): still running after " + std::to_string(limit_ms / 1000) +
      " s (--index-limit); stopping it");
  vl3_stopped_ = true;
  host_->Kill(vl3_child_);
  return -1;
}

bool StandinDesk::ChildEnded(const dos::ChildEnd& end) {
  if (vl3_child_ == 0 || end.child != vl3_child_) return false;
  vl3_child_ = 0;
  const ChildOutput output = host_->TakeOutput(end.child);
  const std::string ms = ", " + std::to_string(host_->NowMs() - vl3_running_.at_ms) + " ms";
  std::string outcome;
  if (end.signal != 0) {
    outcome = "killed by signal " + std::to_string(end.signal) + ms;
  } else {
    // Told as the watcher's own runs are: an abort fails with exit code 0.
    const RunOutcome judged = JudgeIndexRun(program_title_, end.exit_code, output);
    outcome = "exit " + std::to_string(end.exit_code) + ms;
    if (judged.failed)
      outcome = "failed, " + outcome + (judged.why.empty() ? "" : ": " + Printable(judged.why));
  }
  Log("line " + LineName(vl3_running_.plan) + ": " + Printable(vl3_running_.plan.what) + " (" +
      Printable(vl3_running_.name) + "): " + outcome);
  std::string text = DosScreenText(output.out.substr(0, kMaxOutput), true);
  if (end.signal != 0) text += "vl3watch: vl3 was stopped before it ended\r\n";
  Answer(vl3_running_, end.signal != 0 ? 255 : end.exit_code, text);
  return true;
}

void StandinDesk::Answer(const Pending& p, int exit_code, const std::string& text) {
  const std::string path = start_dir_ + "/" + p.name;
  // The name must still stand for the file taken: one put in its place
  // (a link to a file elsewhere, a file of someone else's) is not written.
  dos::FileIdentity now;
  bool link = false;
  if (!dos::EntryIdentity(path, &now, &link)) {
    if (verbose_) Log(Printable(p.name) + ": gone; no longer waited for");
    return;
  }
  if (link || !now.SameFile(p.identity)) {
    Log("warning: " + Printable(p.name) + " was replaced by " +
        (link ? "a symbolic link" : "another file") +
        " after it was taken; left alone, its answer not written");
    return;
  }
  char first = 0;
  size_t got = 0;
  dos::File& f = *p.file;
  // A stand-in that gave up meanwhile has said so on its screen; its
  // file keeps that.
  if (f.Seek(0) != 0 || f.Read(&first, 1, &got) != 0 || got != 1 || first != '?') {
    if (verbose_) Log(Printable(p.name) + ": no longer waited for");
    return;
  }
  const std::string body = AnswerBody(exit_code, text);
  uint16_t rc = f.Seek(1);
  if (rc == 0) rc = f.Write(body);
  if (rc == 0) rc = f.Seek(0);
  if (rc == 0) rc = f.Write(&kAnsweredMark, 1);
  const uint16_t closed = f.Close();
  if (rc == 0) rc = closed;
  if (rc != 0)
    Log("warning: cannot answer " + Printable(p.name) + " (DOS error " + std::to_string(rc) + ")");
  else if (verbose_)
    Log(Printable(p.name) + ": answered, exit " + std::to_string(exit_code));
}

}  // namespace watch
