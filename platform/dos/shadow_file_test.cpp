// SPDX-License-Identifier: MIT
#include "platform/dos/shadow_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// The names in dir, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Names_ = std::vector<std::string>;

// The file of any letter case is the one replaced, with its mode, and
// nothing stays beside it: the shadow is made anew by every report and
// gone once the report is in place.
TEST(ShadowFile, ReplacesTheFileOfAnyLetterCaseAndLeavesNothingBeside) {
  testboard::TempDir dir;
  const std::string file = dir.path() + "/VLIST.BBS";
  testboard::WriteBytes(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  dos::ClearPathCache();
  ino_t shadow_inode = 0;
  {
    dos::ShadowFile s;
    ASSERT_EQ(s.Open(dir.path() + "/vlist.bbs"), dos::kOk);
    EXPECT_EQ(s.host_path(), file + ".$$$");
    shadow_inode = Inode(s.host_path());
    ASSERT_EQ(s.Write("new", 3), dos::kOk);
    EXPECT_EQ(testboard::ReadBytes(file), "old");
    ASSERT_EQ(s.PutInPlace(), dos::kOk);
  }
  EXPECT_EQ(testboard::ReadBytes(file), "new");
  EXPECT_EQ(Inode(file), shadow_inode);
  EXPECT_EQ(Names(dir.path()), Names_{"VLIST.BBS"});
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  for (const char* text : {"newer", "newest"}) {
    PutInPlace(dir.path() + "/vlist.bbs", text);
    EXPECT_EQ(testboard::ReadBytes(file), text);
    EXPECT_EQ(Names(dir.path()), Names_{"VLIST.BBS"});
  }
  // A file not there yet, and one that is not put in place.
  PutInPlace(dir.path() + "/msgbase.bbs", "first");
  {
    dos::ShadowFile dropped;
    ASSERT_EQ(dropped.Open(dir.path() + "/msgbase.bbs"), dos::kOk);
    ASSERT_EQ(dropped.Write("cut short", 9), dos::kOk);
  }
  EXPECT_EQ(testboard::ReadBytes(dir.path() + "/msgbase.bbs"), "first");
  EXPECT_EQ(Names(dir.path()), (Names_{"VLIST.BBS", "msgbase.bbs"}));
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
  EXPECT_EQ(Names(dir.path()), Names_{"msgbase.bbs"});
  {
    dos::ShadowFile dropped, own;
    ASSERT_EQ(dropped.Open(file), dos::kOk);
    ASSERT_EQ(own.Open(file), dos::kOk);
    ASSERT_EQ(dropped.Write("cut short", 9), dos::kOk);
    ASSERT_EQ(own.Write("cut short", 9), dos::kOk);
  }
  EXPECT_EQ(testboard::ReadBytes(file), "a");
  EXPECT_EQ(Names(dir.path()), Names_{"msgbase.bbs"});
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

// What killed runs left beside a line's display files goes, in any letter
// case; never a shadow that a running report holds locked, one named for
// a process that runs, nor another line's.
TEST(ShadowFile, LeftoversOfKilledRunsGoButNotWhatARunningReportWrites) {
  testboard::TempDir dir;
  const std::string d = dir.path() + "/";
  testboard::WriteBytes(d + "Vlist1.bbs", "");
  const std::string live = "Vlist1.bbs." + std::to_string(getppid());
  const std::string gone[] = {"Vlist1.bbs.$$$", "MSGBASE1.BBS.$$$",
                              "msgbase1.bbs." + std::to_string(EndedProcess())};
  const std::string kept[] = {live, "msgbase1.bbs.$$$", "Vlist2.bbs.$$$", "Vlist1.bbs.x$$$"};
  for (const std::string& name : gone) testboard::WriteBytes(d + name, "a caller's texts");
  for (const std::string& name : kept) testboard::WriteBytes(d + name, "x");
  const int writer = open((d + "msgbase1.bbs.$$$").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  dos::RemoveLeftoverShadows({d + "vlist1.bbs", d + "msgbase1.bbs"});
  close(writer);
  for (const std::string& name : gone) EXPECT_FALSE(fs::exists(d + name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(d + name)) << name;
  EXPECT_TRUE(fs::exists(d + "Vlist1.bbs"));
}

// A shadow's name that someone made into a link, a FIFO, a hard link to
// another file or a directory is never written through nor followed: the
// start-of-run clean-up and the report itself remove the name (a
// directory is left), and say so; the report still lands whole.
TEST(ShadowFile, NoShadowNameIsWrittenThroughOrFollowed) {
  testboard::TempDir elsewhere;
  const std::string outside = elsewhere.path() + "/outside";
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string said;  // on standard error, after the shadow's path
    bool stays;
  };
  const Case cases[] = {
      {"a link", [&](const std::string& p) { ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0); },
       ": a symbolic link stood where a display file's shadow is made; nothing was written through "
       "it\n",
       false},
      {"a dangling link",
       [&](const std::string& p) {
         ASSERT_EQ(symlink((elsewhere.path() + "/none").c_str(), p.c_str()), 0);
       },
       ": a symbolic link stood where a display file's shadow is made; nothing was written through "
       "it\n",
       false},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       ": a FIFO stood where a display file's shadow is made; nothing was written through it\n",
       false},
      {"a hard link", [&](const std::string& p) { ASSERT_EQ(link(outside.c_str(), p.c_str()), 0); },
       "", false},
      {"a directory",
       [](const std::string& p) {
         ASSERT_TRUE(fs::create_directory(p));
         testboard::WriteBytes(p + "/inside", "x");
       },
       " alone: a directory stands where a display file's shadow is made; the report is written "
       "under another name\n",
       true},
  };
  for (const Case& c : cases) {
    for (const bool clean_first : {true, false}) {
      SCOPED_TRACE(std::string(c.what) +
                   (clean_first ? ", cleaned at start" : ", met by the report"));
      testboard::TempDir dir;
      const std::string file = dir.path() + "/Vlist.bbs";
      const std::string shadow = file + ".$$$";
      testboard::WriteBytes(outside, "keep");
      testboard::WriteBytes(file, "");
      c.make(shadow);
      testing::internal::CaptureStderr();
      if (clean_first) dos::RemoveLeftoverShadows({file});
      PutInPlace(file, "report");
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(testboard::ReadBytes(file), "report");
      EXPECT_EQ(testboard::ReadBytes(outside), "keep");
      const std::string line = (c.stays ? "left " : "removed ") + shadow + c.said;
      if (c.said.empty()) {
        EXPECT_EQ(err, "");
      } else {
        EXPECT_NE(err.find(line), std::string::npos) << err;
      }
      EXPECT_EQ(Names(dir.path()),
                c.stays ? (Names_{"Vlist.bbs", "Vlist.bbs.$$$"}) : Names_{"Vlist.bbs"});
      if (c.stays) {
        EXPECT_EQ(testboard::ReadBytes(shadow + "/inside"), "x");
      }
    }
  }
}

}  // namespace
