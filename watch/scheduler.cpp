#include "watch/scheduler.h"

#include <algorithm>

namespace watch {

namespace {

void AddOnce(std::vector<char>* lines, char line) {
  if (std::find(lines->begin(), lines->end(), line) == lines->end()) lines->push_back(line);
}

}  // namespace

void Scheduler::Start(const std::vector<char>& lines, bool compile_first) {
  for (char line : lines) AddOnce(compile_first ? &reports_after_compile_ : &reports_due_, line);
  if (compile_first) compile_due_ = true;
}

void Scheduler::LastCallerWritten(char line, int64_t) {
  latest_line_ = line;
  AddOnce(&reports_due_, line);
}

void Scheduler::ReportAgain(char line) { AddOnce(&reports_due_, line); }

void Scheduler::MessagesChanged(int64_t now) {
  messages_changed_ = true;
  messages_quiet_at_ = now + settle_ms_;
}

void Scheduler::BoardTouched(int64_t now) {
  board_touched_ = true;
  board_quiet_at_ = now + settle_ms_;
}

void Scheduler::BoardChanged(int64_t now) {
  BoardTouched(now);
  board_changed_ = true;
}

void Scheduler::JobEnded(const Job& job) {
  if (job.kind == JobKind::kReport) {
    reports_running_.erase(job.line);
    if (reports_again_.erase(job.line) != 0) AddOnce(&reports_due_, job.line);
    return;
  }
  vl3_running_ = false;
  if (job.kind == JobKind::kCompile) {
    for (char line : reports_after_compile_) AddOnce(&reports_due_, line);
    reports_after_compile_.clear();
  }
}

std::vector<Job> Scheduler::Due(int64_t now, const std::function<bool()>& board_changed) {
  std::vector<Job> jobs;
  if (stopping_) return jobs;
  for (char line : reports_due_) {
    if (reports_running_.count(line) != 0) {
      reports_again_.insert(line);
      continue;
    }
    reports_running_.insert(line);
    jobs.push_back(Job{JobKind::kReport, line});
  }
  reports_due_.clear();

  if (board_touched_ && now >= board_quiet_at_) {
    board_touched_ = false;
    // Asked even when the answer is known: the board's users and areas
    // are taken up anew.
    const bool changed = board_changed && board_changed();
    if (changed || board_changed_) compile_due_ = true;
    board_changed_ = false;
  }
  if (vl3_running_) return jobs;
  if (compile_due_) {
    compile_due_ = false;
    // COMPILE reads every message: what an UPDATE would add is in it.
    messages_changed_ = false;
    vl3_running_ = true;
    jobs.push_back(Job{JobKind::kCompile, 'R'});
  } else if (messages_changed_ && now >= messages_quiet_at_ && !board_touched_) {
    // A touched board is checked first: if it changed, one COMPILE does
    // the work of both.
    messages_changed_ = false;
    vl3_running_ = true;
    jobs.push_back(Job{JobKind::kUpdate, latest_line_});
  }
  return jobs;
}

int64_t Scheduler::WaitMs(int64_t now) const {
  if (stopping_) return -1;
  if (!reports_due_.empty()) return 0;
  int64_t wait = -1;
  auto consider = [&](int64_t at) {
    int64_t ms = std::max<int64_t>(0, at - now);
    if (wait < 0 || ms < wait) wait = ms;
  };
  if (board_touched_) consider(board_quiet_at_);
  if (!vl3_running_) {
    if (compile_due_) consider(now);
    if (messages_changed_ && !board_touched_) consider(messages_quiet_at_);
  }
  return wait;
}

}  // namespace watch
