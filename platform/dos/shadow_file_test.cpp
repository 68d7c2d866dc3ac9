// SPDX-License-Identifier: MIT
#include "platform/dos/shadow_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "tests/testlib/board.h"

namespace {

namespace fs = std::filesystem;

// A process number that no process has now: a child that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void PutInPlace(const std::string& path, const std::string& bytes) {
  dos::ShadowFile s;
  ASSERT_EQ(s.Open(path), dos::kOk);
  ASSERT_EQ(s.Write(bytes.data(), bytes.size()), dos::kOk);
  ASSERT_EQ(s.PutInPlace(), dos::kOk);
}

// The file of any letter case is the one replaced, with its mode; from the
// second report on, the file and its shadow change places, and no new
// inode is taken.
TEST(ShadowFile, ChangesPlacesWithTheFileOfAnyLetterCase) {
  testboard::TempDir dir;
  const std::string file = dir.path() + "/VLIST.BBS";
  testboard::WriteBytes(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  const ino_t first = Inode(file);
  dos::ClearPathCache();
  {
    dos::ShadowFile s;
    ASSERT_EQ(s.Open(dir.path() + "/vlist.bbs"), dos::kOk);
    EXPECT_EQ(s.host_path(), file + ".$$$");
    ASSERT_EQ(s.Write("new", 3), dos::kOk);
    EXPECT_EQ(testboard::ReadBytes(file), "old");
    ASSERT_EQ(s.PutInPlace(), dos::kOk);
  }
  EXPECT_EQ(testboard::ReadBytes(file), "new");
  EXPECT_FALSE(fs::exists(dir.path() + "/vlist.bbs"));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  const ino_t second = Inode(file);
  PutInPlace(dir.path() + "/vlist.bbs", "newer");
  EXPECT_EQ(testboard::ReadBytes(file), "newer");
  EXPECT_EQ(Inode(file), first);
  // What the shadow held before (the file as it was) is emptied.
  EXPECT_EQ(Inode(file + ".$$$"), second);
  PutInPlace(dir.path() + "/vlist.bbs", "newest");
  EXPECT_EQ(Inode(file), second);
  EXPECT_EQ(testboard::ReadBytes(file + ".$$$"), "");
}

// A second writer of the same file at once writes a shadow of its own;
// what is never put in place is dropped.
TEST(ShadowFile, ASecondWriterAtOnceHasItsOwn) {
  testboard::TempDir dir;
  const std::string file = dir.path() + "/msgbase.bbs";
  testboard::WriteBytes(file, "");
  dos::ShadowFile a, b;
  ASSERT_EQ(a.Open(file), dos::kOk);
  ASSERT_EQ(b.Open(file), dos::kOk);
  EXPECT_EQ(b.host_path(), file + "." + std::to_string(getpid()));
  ASSERT_EQ(b.Write("b", 1), dos::kOk);
  ASSERT_EQ(b.PutInPlace(), dos::kOk);
  EXPECT_EQ(testboard::ReadBytes(file), "b");
  EXPECT_FALSE(fs::exists(b.host_path()));
  ASSERT_EQ(a.Write("a", 1), dos::kOk);
  ASSERT_EQ(a.PutInPlace(), dos::kOk);
  EXPECT_EQ(testboard::ReadBytes(file), "a");
  {
    dos::ShadowFile dropped, own;
    ASSERT_EQ(dropped.Open(file), dos::kOk);
    ASSERT_EQ(own.Open(file), dos::kOk);
    ASSERT_EQ(dropped.Write("cut short", 9), dos::kOk);
    ASSERT_EQ(own.Write("cut short", 9), dos::kOk);
  }
  EXPECT_EQ(testboard::ReadBytes(file), "a");
  EXPECT_EQ(testboard::ReadBytes(file + ".$$$"), "");
  EXPECT_FALSE(fs::exists(file + "." + std::to_string(getpid())));
}

TEST(ShadowFile, OnlyThoseOfEndedProcessesAreStale) {
  testboard::TempDir dir;
  const std::string file = dir.path() + "/Vlist1.bbs";
  const std::string ended = "Vlist1.bbs." + std::to_string(EndedProcess());
  const std::string ended_other_case = "VLIST1.BBS." + std::to_string(EndedProcess());
  const std::string live = "Vlist1.bbs." + std::to_string(getppid());
  // Not shadows named for a process: another file's, and names that only look alike.
  const std::string others[] = {"Vlist2.bbs." + std::to_string(EndedProcess()), "Vlist1.bbs.x1",
                                "Vlist1.bbs.", "Vlist1.bbs", "Vlist1.bbs.$$$"};
  for (const std::string& name : {ended, ended_other_case, live})
    testboard::WriteBytes(dir.path() + "/" + name, "part");
  for (const std::string& name : others) testboard::WriteBytes(dir.path() + "/" + name, "x");
  dos::RemoveStaleShadows(file);
  EXPECT_FALSE(fs::exists(dir.path() + "/" + ended));
  EXPECT_FALSE(fs::exists(dir.path() + "/" + ended_other_case));
  EXPECT_TRUE(fs::exists(dir.path() + "/" + live));
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir.path() + "/" + name)) << name;
}

}  // namespace
