// SPDX-License-Identifier: MIT
#include "watch/scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace watch {
namespace {

constexpr int64_t kSettle = 2000;

Job Report(char line) { return Job{JobKind::kReport, line}; }
Job Update(char line) { return Job{JobKind::kUpdate, line}; }
Job Compile() { return Job{JobKind::kCompile, 'R'}; }

std::string Show(const std::vector<Job>& jobs) {
  std::string s;
  for (const Job& j : jobs) {
    s += j.kind == JobKind::kReport   ? "report "
         : j.kind == JobKind::kUpdate ? "update "
                                      : "compile ";
    s += j.line;
    s += ';';
  }
  return s;
}

std::vector<Job> DueUnchanged(Scheduler& s, int64_t now) {
  return s.Due(now, [] { return false; });
}

constexpr int64_t kNewUserWait = 5000;

// A scheduler past its start.
void Begin(Scheduler& s) {
  s.Start({}, JobKind::kUpdate);
  ASSERT_EQ(Show(DueUnchanged(s, 0)), "update -;");
  s.JobEnded(Update(kNoLine));
}

TEST(SchedulerStart, ReportsEveryLineAfterTheStartsIndexRun) {
  // What was tossed while no one watched is in the first reports.
  Scheduler plain(kSettle, kNewUserWait);
  plain.Start({'R', '1', '2'}, JobKind::kUpdate);
  EXPECT_EQ(plain.WaitMs(0), 0);
  EXPECT_EQ(Show(DueUnchanged(plain, 0)), "update -;");
  EXPECT_TRUE(DueUnchanged(plain, 99999).empty());
  plain.JobEnded(Update(kNoLine));
  EXPECT_EQ(Show(DueUnchanged(plain, 99999)), "report R;report 1;report 2;");

  // Without index files a report could only say the data are missing.
  Scheduler fresh(kSettle, kNewUserWait);
  fresh.Start({'R', '1'}, JobKind::kCompile);
  EXPECT_EQ(Show(DueUnchanged(fresh, 0)), "compile R;");
  EXPECT_TRUE(DueUnchanged(fresh, 99999).empty());
  fresh.JobEnded(Compile());
  EXPECT_EQ(Show(DueUnchanged(fresh, 99999)), "report R;report 1;");
}

TEST(SchedulerStart, ALogonWaitsForTheCompileOfANewUserWithinItsBudget) {
  // The board appends the new user, then writes the last-caller file:
  // the report waits for the COMPILE that puts the user in the index.
  Scheduler s(kSettle, kNewUserWait);
  Begin(s);
  s.BoardTouched(100);
  s.LastCallerWritten('1', 110);
  EXPECT_EQ(Show(s.Due(110, [] { return true; })), "compile R;");
  EXPECT_TRUE(DueUnchanged(s, 120).empty());
  s.JobEnded(Compile());
  EXPECT_EQ(Show(DueUnchanged(s, 130)), "report 1;");

  // A COMPILE that takes too long: the caller gets the report without it.
  Scheduler slow(kSettle, kNewUserWait);
  Begin(slow);
  slow.BoardTouched(100);
  slow.LastCallerWritten('1', 110);
  ASSERT_EQ(Show(slow.Due(110, [] { return true; })), "compile R;");
  EXPECT_EQ(slow.WaitMs(110), kNewUserWait);
  EXPECT_EQ(Show(DueUnchanged(slow, 110 + kNewUserWait)), "report 1;");

  // The nightly COMPILE brings no one new: a logon does not wait for it.
  Scheduler nightly(kSettle, kNewUserWait);
  Begin(nightly);
  nightly.CompileNow();
  ASSERT_EQ(Show(DueUnchanged(nightly, 100)), "compile R;");
  nightly.LastCallerWritten('1', 110);
  EXPECT_EQ(Show(DueUnchanged(nightly, 110)), "report 1;");

  // The board only rewrote the caller's record: no wait at all.
  Scheduler same(kSettle, kNewUserWait);
  Begin(same);
  same.BoardTouched(100);
  same.LastCallerWritten('1', 110);
  EXPECT_EQ(Show(DueUnchanged(same, 110)), "report 1;");
}

TEST(SchedulerLogon, AReportIsNeverHeldBackAndARewriteDuringItRunsOnceMore) {
  Scheduler s(kSettle, kNewUserWait);
  Begin(s);
  s.MessagesChanged(0);
  ASSERT_EQ(Show(DueUnchanged(s, kSettle)), "update -;");
  // An index run is busy: the caller's report starts all the same.
  s.LastCallerWritten('1', kSettle + 1);
  EXPECT_EQ(Show(DueUnchanged(s, kSettle + 1)), "report 1;");
  // Written three times while its report runs: one more report, after it.
  for (int i = 0; i < 3; ++i) {
    s.LastCallerWritten('1', kSettle + 2 + i);
    EXPECT_TRUE(DueUnchanged(s, kSettle + 2 + i).empty());
  }
  s.LastCallerWritten('2', kSettle + 9);
  EXPECT_EQ(Show(DueUnchanged(s, kSettle + 9)), "report 2;");
  s.JobEnded(Report('1'));
  EXPECT_EQ(Show(DueUnchanged(s, kSettle + 10)), "report 1;");
  s.JobEnded(Report('1'));
  EXPECT_TRUE(DueUnchanged(s, kSettle + 11).empty());
}

TEST(SchedulerMessages, UpdateWaitsForQuietAndRunsForEachLineThatLoggedOn) {
  Scheduler s(kSettle, kNewUserWait);
  Begin(s);
  EXPECT_EQ(s.WaitMs(0), -1);
  s.MessagesChanged(100);
  s.MessagesChanged(1500);  // still busy: the quiet time starts again
  EXPECT_EQ(s.WaitMs(1500), kSettle);
  EXPECT_TRUE(DueUnchanged(s, 100 + kSettle).empty());
  s.LastCallerWritten('2', 1600);
  s.LastCallerWritten('1', 1700);
  EXPECT_EQ(Show(DueUnchanged(s, 1700)), "report 2;report 1;");
  // Each line's caller may have read mail: one UPDATE each, in turn.
  EXPECT_EQ(Show(DueUnchanged(s, 1500 + kSettle)), "update 2;");
  EXPECT_TRUE(DueUnchanged(s, 1600 + kSettle).empty());
  s.JobEnded(Update('2'));
  EXPECT_EQ(Show(DueUnchanged(s, 1700 + kSettle)), "update 1;");
  s.JobEnded(Update('1'));
  EXPECT_TRUE(DueUnchanged(s, 99999).empty());
  // Without a logon since: an UPDATE for no line.
  s.MessagesChanged(100000);
  EXPECT_EQ(Show(DueUnchanged(s, 100000 + kSettle)), "update -;");
}

// Message files arriving at every tick for a while, UPDATE taking a
// given time: however the burst and the runs overlap, two UPDATEs at most
// (one during the burst's pauses would be a third).
TEST(SchedulerMessages, ABurstGivesAtMostTwoUpdates) {
  struct Case {
    int64_t burst_ms, gap_ms, update_ms, settle_ms;
  };
  const Case cases[] = {
      {1000, 1, 50, 2000},    // 1,000 messages in a second, fast UPDATE
      {1000, 1, 5000, 2000},  // UPDATE slower than the burst
      {10000, 10, 300, 200},  // steady trickle with gaps shorter than the settle time
  };
  for (const Case& c : cases) {
    Scheduler s(c.settle_ms, kNewUserWait);
    Begin(s);
    int updates = 0;
    int64_t update_ends = -1;
    for (int64_t t = 0; t < c.burst_ms + 60000; ++t) {
      if (t < c.burst_ms && t % c.gap_ms == 0) s.MessagesChanged(t);
      if (t == update_ends) {
        s.JobEnded(Update('R'));
        update_ends = -1;
      }
      for (const Job& j : DueUnchanged(s, t)) {
        ASSERT_EQ(j.kind, JobKind::kUpdate);
        ASSERT_EQ(update_ends, -1) << "two vl3 runs at once";
        ++updates;
        update_ends = t + c.update_ms;
      }
    }
    EXPECT_GE(updates, 1) << c.burst_ms << "/" << c.update_ms;
    EXPECT_LE(updates, 2) << c.burst_ms << "/" << c.update_ms;
  }
}

TEST(SchedulerBoard, ATouchedBoardCompilesOnlyWhenItChanged) {
  // The board rewrites the caller's record at every call: checked after
  // the settle time, unchanged, no COMPILE; an UPDATE still due runs.
  Scheduler same(kSettle, kNewUserWait);
  Begin(same);
  same.MessagesChanged(0);
  same.BoardTouched(10);
  int asked = 0;
  EXPECT_TRUE(same.Due(kSettle, [&] { return ++asked, false; }).empty());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Show(same.Due(kSettle + 10, [&] { return ++asked, false; })), "update -;");
  EXPECT_EQ(asked, 1);

  // Changed: one COMPILE stands for the UPDATE too.
  Scheduler changed(kSettle, kNewUserWait);
  Begin(changed);
  changed.MessagesChanged(0);
  changed.BoardTouched(10);
  EXPECT_EQ(Show(changed.Due(kSettle + 10, [] { return true; })), "compile R;");
  changed.JobEnded(Compile());
  EXPECT_TRUE(DueUnchanged(changed, 99999).empty());
}

TEST(SchedulerBoard, AKnownChangeCompilesAfterTheSettleTime) {
  Scheduler s(kSettle, kNewUserWait);
  Begin(s);
  s.BoardChanged(0);
  EXPECT_TRUE(DueUnchanged(s, kSettle - 1).empty());
  EXPECT_EQ(Show(DueUnchanged(s, kSettle)), "compile R;");
  s.JobEnded(Compile());
  EXPECT_TRUE(DueUnchanged(s, 99999).empty());
}

TEST(SchedulerBoard, NeverTwoIndexRunsAtOnce) {
  Scheduler s(kSettle, kNewUserWait);
  Begin(s);
  s.MessagesChanged(0);
  ASSERT_EQ(Show(DueUnchanged(s, kSettle)), "update -;");
  EXPECT_TRUE(s.Vl3Running());
  s.BoardTouched(kSettle);
  s.MessagesChanged(kSettle);
  EXPECT_TRUE(s.Due(2 * kSettle, [] { return true; }).empty());
  EXPECT_EQ(s.WaitMs(2 * kSettle), -1);  // only the UPDATE's end can help
  s.JobEnded(Update('R'));
  EXPECT_EQ(Show(DueUnchanged(s, 2 * kSettle)), "compile R;");
  s.JobEnded(Compile());
  EXPECT_TRUE(DueUnchanged(s, 3 * kSettle).empty());
}

TEST(SchedulerStop, NothingStartsOnceStoppingAndItEndsWithTheLastRun) {
  Scheduler s(kSettle, kNewUserWait);
  s.Start({'R'}, JobKind::kUpdate);
  ASSERT_EQ(Show(DueUnchanged(s, 0)), "update -;");
  s.JobEnded(Update(kNoLine));
  ASSERT_EQ(Show(DueUnchanged(s, 0)), "report R;");
  s.MessagesChanged(0);
  s.Stop();
  s.LastCallerWritten('1', 1);
  EXPECT_TRUE(DueUnchanged(s, 99999).empty());
  EXPECT_FALSE(s.Finished());
  s.JobEnded(Report('R'));
  EXPECT_TRUE(s.Finished());
}

TEST(SchedulerStart, EachLineWithALogonSinceTheIndexGetsItsUpdateFirst) {
  // The watcher was gone before those lines' logoff UPDATEs: their read
  // mail is dropped before any report, one line after another.
  Scheduler s(kSettle, kNewUserWait);
  s.Start({'R', '1', '2'}, JobKind::kUpdate, {'2', '1', '2'});
  EXPECT_EQ(Show(DueUnchanged(s, 0)), "update 2;");
  s.JobEnded(Update('2'));
  EXPECT_EQ(Show(DueUnchanged(s, 10)), "update 1;");
  s.JobEnded(Update('1'));
  EXPECT_EQ(Show(DueUnchanged(s, 20)), "report R;report 1;report 2;");
}

TEST(SchedulerMessages, AMessageFileGoneMakesTheNextIndexRunACompile) {
  Scheduler s(kSettle, kNewUserWait);
  Begin(s);
  // A pack: new numbers written, old ones renamed away or deleted.
  s.MessagesChanged(100);
  s.MessagesRenumbered(200);
  EXPECT_EQ(s.WaitMs(200), kSettle);
  EXPECT_TRUE(DueUnchanged(s, 200 + kSettle - 1).empty());
  EXPECT_EQ(Show(DueUnchanged(s, 200 + kSettle)), "compile R;");
  s.JobEnded(Compile());
  EXPECT_TRUE(DueUnchanged(s, 99999).empty());
  // Then new mail alone is an UPDATE again.
  s.MessagesChanged(100000);
  EXPECT_EQ(Show(DueUnchanged(s, 100000 + kSettle)), "update -;");
  s.JobEnded(Update(kNoLine));

  // Gone during a round of UPDATEs: the rest of the round is the COMPILE.
  s.LastCallerWritten('1', 200000);
  s.LastCallerWritten('2', 200000);
  ASSERT_EQ(Show(DueUnchanged(s, 200000)), "report 1;report 2;");
  s.JobEnded(Report('1'));
  s.JobEnded(Report('2'));
  s.MessagesChanged(200000);
  ASSERT_EQ(Show(DueUnchanged(s, 200000 + kSettle)), "update 1;");
  s.MessagesRenumbered(200000 + kSettle);
  s.JobEnded(Update('1'));
  EXPECT_TRUE(DueUnchanged(s, 200000 + kSettle).empty());
  EXPECT_EQ(Show(DueUnchanged(s, 200000 + 2 * kSettle)), "compile R;");
  s.JobEnded(Compile());
  EXPECT_TRUE(DueUnchanged(s, 999999).empty());
}

}  // namespace
}  // namespace watch
