// SPDX-License-Identifier: MIT
#include "platform/dos/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/dos/dos_error.h"
#include "tests/testlib/board.h"

namespace {

TEST(FileLock, OneHolderAtATimeAndTheWaitEndsAtItsDeadline) {
  testboard::TempDir dir;
  const std::string path = dir.path() + "/VL3_LOCK.LCK";
  EXPECT_FALSE(dos::LockIsHeld(path)) << "no lock file yet";
  dos::FileLock first, second;
  ASSERT_EQ(first.Acquire(path, 0), dos::kOk);
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(dos::LockIsHeld(path));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.Acquire(path, 100), dos::kLockViolation);
  // The wait counts whole milliseconds.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));
  EXPECT_FALSE(second.Held());
  // Looking does not take it: the holder keeps it, and once it is given
  // back the next writer gets it at once.
  EXPECT_TRUE(dos::LockIsHeld(path));
  first.Release();
  EXPECT_FALSE(dos::LockIsHeld(path));
  ASSERT_EQ(second.Acquire(path, 0), dos::kOk);
  // The file stays: every later writer locks the same file.
  second.Release();
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(FileLock, OnlyAPlainFileReachedWithoutALinkServesAsLockFile) {
  testboard::TempDir dir;
  const std::string target = dir.path() + "/elsewhere";
  const std::string link = dir.path() + "/link.lck";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir.path() + "/fifo.lck";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string dangling = dir.path() + "/dangling.lck";
  ASSERT_EQ(symlink((dir.path() + "/nowhere").c_str(), dangling.c_str()), 0);
  const std::string subdir = dir.path() + "/dir.lck";
  ASSERT_EQ(mkdir(subdir.c_str(), 0700), 0);
  // Refused, not taken for a missing directory: a writer would go on
  // unlocked.
  for (const std::string& path : {link, dangling, fifo, subdir}) {
    dos::FileLock lock;
    EXPECT_EQ(lock.Acquire(path, 0), dos::kAccessDenied) << path;
    EXPECT_FALSE(lock.Held()) << path;
    EXPECT_FALSE(dos::LockIsHeld(path)) << path;
  }
  EXPECT_FALSE(std::filesystem::is_regular_file(target)) << "a link made a file";
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/nowhere")) << "a link made a file";
  dos::FileLock lock;
  EXPECT_EQ(lock.Acquire(dir.path() + "/nodir/VL3_LOCK.LCK", 0), dos::kPathNotFound);
}

// However the lock file goes while it is held, nobody else gets the lock
// until the holder gives it back.
TEST(FileLock, ALockFileDeletedOrReplacedWhileHeldKeepsOthersOut) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    testboard::TempDir dir;
    const std::string path = dir.path() + "/VL3_LOCK.LCK";
    dos::FileLock first, second;
    ASSERT_EQ(first.Acquire(path, 0), dos::kOk);
    if (replaced) {
      const std::string other = dir.path() + "/other";
      testboard::WriteBytes(other, "");
      ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    } else {
      ASSERT_EQ(unlink(path.c_str()), 0);
    }
    EXPECT_TRUE(dos::LockIsHeld(path));
    EXPECT_EQ(second.Acquire(path, 50), dos::kLockViolation);
    first.Release();
    EXPECT_FALSE(dos::LockIsHeld(path));
    EXPECT_EQ(second.Acquire(path, 0), dos::kOk);
  }
}

TEST(FileLock, TheLockFileIsMadeForItsOwnerOnly) {
  testboard::TempDir dir;
  const std::string path = dir.path() + "/VL3_LOCK.LCK";
  const mode_t old_mask = umask(0);
  dos::FileLock lock;
  const uint16_t rc = lock.Acquire(path, 0);
  umask(old_mask);
  ASSERT_EQ(rc, dos::kOk);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
