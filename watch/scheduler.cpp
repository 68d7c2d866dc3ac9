// SPDX-License-Identifier: MIT
#include "watch/scheduler.h"

#include <algorithm>
#include <limits>

namespace watch {

namespace {

constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

void AddOnce(std::vector<char>* lines, char line) {
  if (std::find(lines->begin(), lines->end(), line) == lines->end()) lines->push_back(line);
}

}  // namespace

void Scheduler::Start(const std::vector<char>& lines, JobKind first,
                      const std::vector<char>& logged_on) {
  start_run_ = true;
  if (first == JobKind::kCompile) {
    compile_due_ = true;
  } else {
    updates_due_.clear();
    for (char line : logged_on) AddOnce(&updates_due_, line);
    if (updates_due_.empty()) updates_due_.push_back(kNoLine);
  }
  for (char line : lines)
    if (std::none_of(held_.begin(), held_.end(), [&](const Held& h) { return h.line == line; }))
      held_.push_back(Held{line, kForever});
}

void Scheduler::LastCallerWritten(char line, int64_t) {
  AddOnce(&logged_on_, line);
  AddOnce(&reports_due_, line);
}

void Scheduler::ReportAgain(char line) { AddOnce(&reports_due_, line); }

void Scheduler::MessagesChanged(int64_t now) {
  messages_changed_ = true;
  messages_quiet_at_ = now + settle_ms_;
}

void Scheduler::MessagesRenumbered(int64_t now) {
  MessagesChanged(now);
  renumbered_ = true;
}

void Scheduler::BoardTouched(int64_t now) {
  board_touched_ = true;
  board_quiet_at_ = now + settle_ms_;
}

void Scheduler::BoardChanged(int64_t now) {
  BoardTouched(now);
  board_changed_ = true;
}

void Scheduler::Release(char line) {
  held_.erase(
      std::remove_if(held_.begin(), held_.end(), [&](const Held& h) { return h.line == line; }),
      held_.end());
  AddOnce(&reports_due_, line);
}

void Scheduler::JobEnded(const Job& job) {
  if (job.kind == JobKind::kReport) {
    reports_running_.erase(job.line);
    if (reports_again_.erase(job.line) != 0) AddOnce(&reports_due_, job.line);
    return;
  }
  vl3_running_ = false;
  if (job.kind == JobKind::kCompile && !compile_due_) board_compile_ = false;
  // The start's run, or a COMPILE: what the held reports waited for.
  // Reports held for a COMPILE still due wait on (with their deadline).
  if (start_run_ && updates_due_.empty() && !compile_due_) start_run_ = false;
  if (!start_run_ && (job.kind == JobKind::kCompile || !compile_due_)) {
    std::vector<Held> held = held_;
    for (const Held& h : held) Release(h.line);
  }
}

void Scheduler::HoldOrRun(char line, int64_t until, std::vector<Job>* jobs) {
  if (reports_running_.count(line) != 0) {
    reports_again_.insert(line);
    return;
  }
  // Only a COMPILE for a changed board can bring a caller into the index:
  // the nightly one is not waited for.
  const bool compile_ahead =
      start_run_ ||
      (board_compile_ && (compile_due_ || (vl3_running_ && vl3_kind_ == JobKind::kCompile)));
  if (compile_ahead && until > 0) {
    auto it =
        std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.line == line; });
    if (it == held_.end()) held_.push_back(Held{line, until});
    return;
  }
  reports_running_.insert(line);
  jobs->push_back(Job{JobKind::kReport, line});
}

std::vector<Job> Scheduler::Due(int64_t now, const std::function<bool()>& board_changed) {
  std::vector<Job> jobs;
  if (stopping_) return jobs;

  // A caller waits: a touched board is looked at now, not after the
  // settle time, in case the caller is a user it does not know yet.
  const bool caller_waits = !reports_due_.empty() && new_user_wait_ms_ > 0;
  if (board_touched_ && (now >= board_quiet_at_ || caller_waits)) {
    board_touched_ = false;
    // Asked even when the answer is known: the board's users and areas
    // are taken up anew.
    const bool changed = board_changed && board_changed();
    if (changed || board_changed_) compile_due_ = board_compile_ = true;
    board_changed_ = false;
  }

  std::vector<char> due;
  due.swap(reports_due_);
  for (char line : due) HoldOrRun(line, new_user_wait_ms_ > 0 ? now + new_user_wait_ms_ : 0, &jobs);
  std::vector<Held> held = held_;
  for (const Held& h : held)
    if (now >= h.until) {
      held_.erase(std::find_if(held_.begin(), held_.end(),
                               [&](const Held& x) { return x.line == h.line; }));
      HoldOrRun(h.line, 0, &jobs);
    }

  if (vl3_running_) return jobs;
  auto run = [&](JobKind kind, char line) {
    vl3_running_ = true;
    vl3_kind_ = kind;
    jobs.push_back(Job{kind, line});
  };
  if (renumbered_ && messages_changed_ && now >= messages_quiet_at_ && !board_touched_)
    compile_due_ = true;
  if (compile_due_) {
    compile_due_ = false;
    // COMPILE reads every message and leaves out read mail: what the
    // UPDATEs would do is in it.
    messages_changed_ = false;
    renumbered_ = false;
    updates_due_.clear();
    logged_on_.clear();
    run(JobKind::kCompile, 'R');
    return jobs;
  }
  if (updates_due_.empty() && messages_changed_ && now >= messages_quiet_at_ && !board_touched_) {
    // A touched board is checked first: if it changed, one COMPILE does
    // the work of all.
    messages_changed_ = false;
    updates_due_.swap(logged_on_);
    if (updates_due_.empty()) updates_due_.push_back(kNoLine);
  }
  // A COMPILE waits for the renumbered areas to be quiet: it does the
  // rest of the round.
  if (!updates_due_.empty() && !renumbered_) {
    const char line = updates_due_.front();
    updates_due_.erase(updates_due_.begin());
    run(JobKind::kUpdate, line);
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
  for (const Held& h : held_)
    if (h.until != kForever) consider(h.until);
  if (!vl3_running_) {
    if (compile_due_ || (!updates_due_.empty() && !renumbered_)) consider(now);
    if (messages_changed_ && !board_touched_) consider(messages_quiet_at_);
  }
  return wait;
}

}  // namespace watch
