// SPDX-License-Identifier: MIT
#include "platform/process/file_watch.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/process/event_wait.h"
#include "tests/testlib/board.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// Reports until one satisfies want, or 5 s pass.
bool WaitFor(FileWatch& w, const std::function<bool(const DirEvent&)>& want,
             std::vector<DirEvent>* seen) {
  const int64_t deadline = MonotonicMs() + 5000;
  for (;;) {
    size_t from = seen->size();
    w.Drain(seen);
    for (size_t i = from; i < seen->size(); ++i)
      if (want((*seen)[i])) return true;
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) return false;
    struct pollfd p = {w.descriptor(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

TEST(FileWatch, ReportsWholeFilesRemovalsAndTheDirectoryGoing) {
  testboard::TempDir tmp;
  const std::string dir = tmp.path() + "/area";
  fs::create_directory(dir);
  FileWatch w;
  ASSERT_EQ(w.Open(), WatchStatus::kOk);
  int id = -1, again = -1;
  ASSERT_EQ(w.Add(dir, &id), WatchStatus::kOk);
  ASSERT_EQ(w.Add(dir, &again), WatchStatus::kOk);
  EXPECT_EQ(again, id);

  std::vector<DirEvent> seen;
  testboard::WriteBytes(dir + "/2.msg", "x");
  EXPECT_TRUE(WaitFor(
      w,
      [&](const DirEvent& e) {
        return e.watch == id && e.kind == DirEvent::kWritten && e.name == "2.msg";
      },
      &seen));
  // The entry appeared before it was whole.
  EXPECT_EQ(seen.front().kind, DirEvent::kCreated);

  testboard::WriteBytes(tmp.path() + "/LASTUSE1.$$$", "x");
  std::rename((tmp.path() + "/LASTUSE1.$$$").c_str(), (dir + "/LASTUSE1.BBS").c_str());
  EXPECT_TRUE(WaitFor(
      w,
      [&](const DirEvent& e) { return e.kind == DirEvent::kWritten && e.name == "LASTUSE1.BBS"; },
      &seen));

  fs::remove(dir + "/2.msg");
  EXPECT_TRUE(WaitFor(
      w, [&](const DirEvent& e) { return e.kind == DirEvent::kRemoved && e.name == "2.msg"; },
      &seen));

  fs::remove_all(dir);
  EXPECT_TRUE(WaitFor(
      w,
      [&](const DirEvent& e) {
        return e.watch == id && e.kind == DirEvent::kDirectoryGone && e.name.empty();
      },
      &seen));
}

TEST(FileWatch, MissingDirectoriesAndPlainFilesAreRefused) {
  testboard::TempDir tmp;
  testboard::WriteBytes(tmp.path() + "/USER.BBS", "x");
  FileWatch w;
  int id = -1;
  EXPECT_EQ(w.Add(tmp.path(), &id), WatchStatus::kFailed);  // not open yet
  ASSERT_EQ(w.Open(), WatchStatus::kOk);
  EXPECT_EQ(w.Add(tmp.path() + "/nowhere", &id), WatchStatus::kMissing);
  EXPECT_EQ(w.Add(tmp.path() + "/USER.BBS", &id), WatchStatus::kMissing);
}

}  // namespace
}  // namespace dos
