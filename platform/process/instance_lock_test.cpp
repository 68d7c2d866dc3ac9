// SPDX-License-Identifier: MIT
#include "platform/process/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/testlib/board.h"

namespace dos {
namespace {

namespace fs = std::filesystem;
using State = InstanceLockLook::State;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(InstanceLock, OneHolderNamedInTheFileAndAKilledOneKeepsNoOneOut) {
  testboard::TempDir tmp;
  const std::string path = tmp.path() + "/RUN.LCK";
  EXPECT_EQ(LookAtInstanceLock(path).state, State::kFree);  // no file yet

  // A holder in another process, killed while it holds.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock lock;
    int holder = 0;
    std::string reason;
    const bool taken = lock.Take(path, &holder, &reason) == InstanceLock::Outcome::kTaken;
    (void)!write(ready[1], taken ? "y" : "n", 1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(Contents(path), std::to_string(child) + "\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const InstanceLockLook held = LookAtInstanceLock(path);
  EXPECT_EQ(held.state, State::kHeld);
  EXPECT_EQ(held.pid, child);

  InstanceLock second;
  int holder = 0;
  std::string reason;
  EXPECT_EQ(second.Take(path, &holder, &reason), InstanceLock::Outcome::kHeld);
  EXPECT_EQ(holder, child);
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(Contents(path), std::to_string(child) + "\n");  // left as it was

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  const InstanceLockLook after = LookAtInstanceLock(path);
  EXPECT_EQ(after.state, State::kFree);
  EXPECT_EQ(after.pid, child);  // the last holder's id stays
  ASSERT_EQ(second.Take(path, &holder, &reason), InstanceLock::Outcome::kTaken) << reason;
  EXPECT_EQ(Contents(path), std::to_string(getpid()) + "\n");
  EXPECT_TRUE(second.Holds(path));
  EXPECT_TRUE(second.Holds(tmp.path() + "/./RUN.LCK"));
  EXPECT_FALSE(second.Holds(tmp.path() + "/OTHER.LCK"));
  // Within one process too, a second open of the file finds it held.
  InstanceLock third;
  EXPECT_EQ(third.Take(path, &holder, &reason), InstanceLock::Outcome::kHeld);
  EXPECT_EQ(holder, getpid());
  second.Release();
  EXPECT_EQ(LookAtInstanceLock(path).state, State::kFree);
}

TEST(InstanceLock, NoWriteThroughALinkOrIntoAFileOfAnotherName) {
  testboard::TempDir tmp;
  const std::string target = tmp.path() + "/target";
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"symbolic link", [&](const std::string& p) { fs::create_symlink(target, p); },
       "symbolic link"},
      {"dangling link",
       [&](const std::string& p) { fs::create_symlink(tmp.path() + "/nowhere", p); },
       "symbolic link"},
      {"hard link", [&](const std::string& p) { fs::create_hard_link(target, p); }, "hard link"},
      {"directory", [](const std::string& p) { fs::create_directory(p); }, "directory"},
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "not a plain file"},
  };
  for (const auto& c : cases) {
    std::ofstream(target, std::ios::binary) << "the board's own";
    const std::string path = tmp.path() + "/RUN.LCK";
    fs::remove_all(path);
    c.make(path);
    InstanceLock lock;
    int holder = 0;
    std::string reason;
    EXPECT_EQ(lock.Take(path, &holder, &reason), InstanceLock::Outcome::kRefused) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    EXPECT_EQ(Contents(target), "the board's own") << c.name;
    EXPECT_FALSE(fs::exists(tmp.path() + "/nowhere")) << c.name;
    EXPECT_NE(LookAtInstanceLock(path).state, State::kHeld) << c.name;
  }
}

}  // namespace
}  // namespace dos
