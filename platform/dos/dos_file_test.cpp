// SPDX-License-Identifier: MIT
#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/dos/dos_error.h"
#include "platform/dos/failure_note.h"
#include "tests/testlib/board.h"

namespace {

TEST(DosFile, AppendCutsAtTheFirstEndMarkInTheLast128Bytes) {
  testboard::TempDir dir;
  struct Case {
    std::string before;
    std::string after;
  };
  const std::string long_head(200, 'a');
  const Case cases[] = {
      {"abc", "abcXY"},
      {"abc\x1A", "abcXY"},
      {"ab\x1A"
       "c\x1A",
       "abXY"},
      // A mark further back than 128 bytes from the end stays.
      {"\x1A" + long_head, "\x1A" + long_head + "XY"},
      {long_head + "\x1Azz", long_head + "XY"},
  };
  for (const Case& c : cases) {
    std::string path = dir.path() + "/t.bbs";
    testboard::WriteBytes(path, c.before);
    dos::File f;
    ASSERT_EQ(f.OpenAppend(path), dos::kOk);
    ASSERT_EQ(f.Write("XY"), dos::kOk);
    ASSERT_EQ(f.Close(), dos::kOk);
    EXPECT_EQ(testboard::ReadBytes(path), c.after);
  }
}

TEST(DosFile, CreateForAppendKeepsWhatIsThere) {
  testboard::TempDir dir;
  std::string path = dir.path() + "/VL3.LOG";
  dos::File a, b;
  ASSERT_EQ(a.CreateForAppend(path), dos::kOk);
  ASSERT_EQ(a.Write("one\r\n"), dos::kOk);
  // A second creator that came a moment later appends, it does not empty.
  ASSERT_EQ(b.CreateForAppend(path), dos::kOk);
  ASSERT_EQ(b.Write("two\r\n"), dos::kOk);
  a.Close();
  b.Close();
  EXPECT_EQ(testboard::ReadBytes(path), "one\r\ntwo\r\n");
}

TEST(DosFile, ReportsDosCodes) {
  testboard::TempDir dir;
  dos::File f;
  EXPECT_EQ(f.OpenRead(dir.path() + "/missing"), dos::kFileNotFound);
  EXPECT_EQ(f.OpenRead(dir.path() + "/nodir/missing"), dos::kPathNotFound);
  EXPECT_EQ(f.OpenRead(dir.path()), dos::kAccessDenied);
  std::string ro = dir.path() + "/ro.bbs";
  testboard::WriteBytes(ro, "12345");
  chmod(ro.c_str(), 0444);
  if (geteuid() != 0) {
    EXPECT_EQ(f.OpenReadWrite(ro), dos::kAccessDenied);
  }
  // Reading needs no write access: the board's files may be read-only.
  ASSERT_EQ(f.OpenRead(ro), dos::kOk);
  char buf[8];
  EXPECT_EQ(f.ReadExact(buf, 8), dos::kReadPastEnd);
  size_t got = 0;
  ASSERT_EQ(f.Seek(2), dos::kOk);
  EXPECT_EQ(f.Read(buf, 8, &got), dos::kOk);
  EXPECT_EQ(got, 3u);
  // DOS refuses a write through a handle opened for reading.
  EXPECT_EQ(f.Write("x"), dos::kAccessDenied);
  f.Close();
  EXPECT_EQ(f.Write("x"), dos::kFileNotOpen);
}

// A look ahead reads what OpenRead would find and leaves the failure
// that the run's own open notes later untouched.
TEST(DosFile, PeekReadsTheHeadAndNotesNoFailure) {
  testboard::TempDir dir;
  const std::string path = dir.path() + "/data.bbs";
  testboard::WriteBytes(path, "0123456789");
  char buf[16] = {};
  EXPECT_EQ(dos::File::Peek(path, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(dos::File::Peek(path, buf, sizeof buf), 10u);
  dos::ForgetFailure();
  const std::string none = dos::FailureLine(0, "nothing noted");
  for (const std::string& bad : {dir.path() + "/missing", dir.path() + "/nodir/x", dir.path()})
    EXPECT_EQ(dos::File::Peek(bad, buf, sizeof buf), 0u) << bad;
  EXPECT_EQ(dos::FailureLine(0, "nothing noted"), none);
}

TEST(DosFile, ReadLineTakesTheFirstLineUpToItsLimit) {
  testboard::TempDir dir;
  std::string path = dir.path() + "/Dir.BBS";
  struct Case {
    std::string bytes;
    size_t max;
    uint16_t rc;
    std::string line;
  };
  const Case cases[] = {
      {"General chat\r\nsecond\r\n", 80, dos::kOk, "General chat"},
      {"Sysop", 80, dos::kOk, "Sysop"},
      {"abcdef\n", 3, dos::kOk, "abc"},
      {"", 80, dos::kReadPastEnd, ""},
      {"\r\n", 80, dos::kOk, ""},
      {"x\x1Ay", 80, dos::kOk, "x"},
  };
  for (const Case& c : cases) {
    testboard::WriteBytes(path, c.bytes);
    dos::File f;
    ASSERT_EQ(f.OpenRead(path), dos::kOk);
    std::string line;
    EXPECT_EQ(f.ReadLine(&line, c.max), c.rc);
    EXPECT_EQ(line, c.line);
  }
  testboard::WriteBytes(path, "one\r\ntwo\rthree");
  dos::File f;
  ASSERT_EQ(f.OpenRead(path), dos::kOk);
  std::string a, b, c, d;
  f.ReadLine(&a, 80);
  f.ReadLine(&b, 80);
  f.ReadLine(&c, 80);
  EXPECT_EQ(a + "|" + b + "|" + c, "one|two|three");
  EXPECT_EQ(f.ReadLine(&d, 80), dos::kReadPastEnd);
}

// Runs body in a child process and gives its exit code, or -1 when it has
// not ended within the deadline (it is killed then): an open that blocks
// fails the test instead of hanging it.
int ExitCodeWithin(std::chrono::seconds limit, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Replace empties the file it finds, whatever its name's case, and keeps
// it: its mode, its owner and its other links stay.
TEST(DosFile, ReplaceKeepsTheFileItEmpties) {
  testboard::TempDir dir;
  const std::string list = dir.path() + "/vlist.bbs";
  auto replace = [&](const std::string& dos_path, const std::string& bytes) {
    dos::File f;
    if (f.Replace(dos_path) != dos::kOk) return false;
    return f.Write(bytes) == dos::kOk && f.Close() == dos::kOk;
  };
  ASSERT_TRUE(replace(dir.path() + "/VLIST.BBS", "first"));
  EXPECT_EQ(testboard::ReadBytes(dir.path() + "/VLIST.BBS"), "first");
  ASSERT_EQ(rename((dir.path() + "/VLIST.BBS").c_str(), list.c_str()), 0);

  testboard::WriteBytes(list, std::string(50000, 'p'));
  ASSERT_EQ(chmod(list.c_str(), 0640), 0);
  ASSERT_EQ(link(list.c_str(), (dir.path() + "/copy.bbs").c_str()), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(list.c_str(), 4242, 4343), 0);
  }
  const struct stat before = StatOf(list);
  ASSERT_TRUE(replace(dir.path() + "/VLIST.BBS", "new"));
  EXPECT_EQ(testboard::ReadBytes(list), "new");
  EXPECT_EQ(testboard::ReadBytes(dir.path() + "/copy.bbs"), "new");
  const struct stat after = StatOf(list);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);

  // Nothing of the earlier contents stays behind a shorter rewrite.
  ASSERT_TRUE(replace(list, ""));
  EXPECT_EQ(testboard::ReadBytes(list), "");
}

TEST(DosFile, CreateEmptiesAndRenameReplaces) {
  testboard::TempDir dir;
  std::string a = dir.path() + "/a", b = dir.path() + "/B";
  testboard::WriteBytes(a, "old contents");
  testboard::WriteBytes(b, "target");
  dos::File f;
  ASSERT_EQ(f.Create(a), dos::kOk);
  ASSERT_EQ(f.Write("new"), dos::kOk);
  ASSERT_EQ(f.Flush(), dos::kOk);
  ASSERT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(testboard::ReadBytes(a), "new");
  ASSERT_EQ(dos::RenameFile(a, dir.path() + "/b"), dos::kOk);
  EXPECT_EQ(testboard::ReadBytes(b), "new");  // b matched B ignoring case
  EXPECT_FALSE(dos::Exists(a));
  EXPECT_EQ(dos::DeleteFile(b), dos::kOk);
  EXPECT_EQ(dos::DeleteFile(b), dos::kFileNotFound);
}

// A FIFO (no writer: an open for reading would wait for ever), a
// directory and a device, each under a board file's name.
TEST(DosFile, OnlyAPlainFileOpensAndNoOpenWaits) {
  testboard::TempDir dir;
  const std::string fifo = dir.path() + "/LASTUSER.BBS";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir.path() + "/Dir.BBS").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/USER.BBS").c_str()), 0);
  struct Case {
    const char* name;
    const char* how;
    std::function<uint16_t(dos::File&, const std::string&)> open;
  };
  const Case cases[] = {
      {"LASTUSER.BBS", "read", [](dos::File& f, const std::string& p) { return f.OpenRead(p); }},
      {"LASTUSER.BBS", "read-write",
       [](dos::File& f, const std::string& p) { return f.OpenReadWrite(p); }},
      {"LASTUSER.BBS", "append",
       [](dos::File& f, const std::string& p) { return f.OpenAppend(p); }},
      {"LASTUSER.BBS", "create", [](dos::File& f, const std::string& p) { return f.Create(p); }},
      {"Dir.BBS", "read", [](dos::File& f, const std::string& p) { return f.OpenRead(p); }},
      {"LASTUSER.BBS", "replace", [](dos::File& f, const std::string& p) { return f.Replace(p); }},
      {"Dir.BBS", "create", [](dos::File& f, const std::string& p) { return f.Create(p); }},
      {"Dir.BBS", "replace", [](dos::File& f, const std::string& p) { return f.Replace(p); }},
      {"USER.BBS", "read", [](dos::File& f, const std::string& p) { return f.OpenRead(p); }},
      {"USER.BBS", "read-write",
       [](dos::File& f, const std::string& p) { return f.OpenReadWrite(p); }},
  };
  for (const Case& c : cases) {
    for (bool bare : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + " " + c.how + (bare ? " bare" : " full"));
      int code = ExitCodeWithin(std::chrono::seconds(10), [&] {
        if (bare && chdir(dir.path().c_str()) != 0) return 99;
        dos::File f;
        return static_cast<int>(c.open(f, bare ? std::string(c.name) : dir.path() + "/" + c.name));
      });
      EXPECT_EQ(code, dos::kAccessDenied);
    }
  }
  // The create of a FIFO's name left it a FIFO; nothing was put in its place.
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(DosFile, WritesNeverGoThroughASymbolicLink) {
  testboard::TempDir dir;
  testboard::TempDir elsewhere;
  const std::string target = elsewhere.path() + "/precious";
  auto plant = [&](const std::string& name) {
    testboard::WriteBytes(target, "precious");
    unlink((dir.path() + "/" + name).c_str());
    ASSERT_EQ(symlink(target.c_str(), (dir.path() + "/" + name).c_str()), 0);
  };
  auto is_link = [&](const std::string& name) {
    struct stat st;
    return lstat((dir.path() + "/" + name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };

  // Create puts a new file in the link's place.
  plant("vlist.bbs");
  dos::File f;
  ASSERT_EQ(f.Create(dir.path() + "/VLIST.BBS"), dos::kOk);
  ASSERT_EQ(f.Write("list"), dos::kOk);
  ASSERT_EQ(f.Close(), dos::kOk);
  EXPECT_FALSE(is_link("vlist.bbs"));
  EXPECT_EQ(testboard::ReadBytes(dir.path() + "/vlist.bbs"), "list");
  EXPECT_EQ(testboard::ReadBytes(target), "precious");
  // So does Replace.
  plant("vlist.bbs");
  ASSERT_EQ(f.Replace(dir.path() + "/VLIST.BBS"), dos::kOk);
  ASSERT_EQ(f.Write("list"), dos::kOk);
  ASSERT_EQ(f.Close(), dos::kOk);
  EXPECT_FALSE(is_link("vlist.bbs"));
  EXPECT_EQ(testboard::ReadBytes(dir.path() + "/vlist.bbs"), "list");
  EXPECT_EQ(testboard::ReadBytes(target), "precious");

  // Appending (the log, the mail list after its copy) refuses a link, by
  // its full path and by a bare name in the current directory alike.
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  for (const std::string& name : {dir.path() + "/VL3.LOG", std::string("VL3.LOG")}) {
    for (bool create : {false, true}) {
      SCOPED_TRACE(name + (create ? " create" : " open"));
      plant("VL3.LOG");
      uint16_t rc = create ? f.CreateForAppend(name) : f.OpenAppend(name);
      EXPECT_EQ(rc, dos::kAccessDenied);
      EXPECT_TRUE(is_link("VL3.LOG"));
      EXPECT_EQ(testboard::ReadBytes(target), "precious");
    }
  }
  EXPECT_EQ(chdir(here), 0);
  free(here);

  // An exclusive create takes no existing entry, a link least of all.
  plant("VL3_Data.$$$");
  EXPECT_EQ(f.CreateNew(dir.path() + "/VL3_Data.$$$"), dos::kAccessDenied);
  EXPECT_EQ(testboard::ReadBytes(target), "precious");
  testboard::WriteBytes(dir.path() + "/plain", "x");
  EXPECT_EQ(f.CreateNew(dir.path() + "/PLAIN"), dos::kAccessDenied);
  ASSERT_EQ(f.CreateNew(dir.path() + "/fresh"), dos::kOk);
  f.Close();

  // A file written in place opens only where its name stands, by any
  // letter case; the identity tells its other names.
  plant("GETVL3_1.REQ");
  EXPECT_EQ(f.OpenInPlace(dir.path() + "/getvl3_1.req"), dos::kAccessDenied);
  EXPECT_NE(dos::FailureLine(0, {}).find("GETVL3_1.REQ"), std::string::npos);
  dos::FileIdentity id, entry;
  bool link = false;
  ASSERT_TRUE(dos::EntryIdentity(dir.path() + "/GETVL3_1.REQ", &entry, &link));
  EXPECT_TRUE(link);
  unlink((dir.path() + "/GETVL3_1.REQ").c_str());
  ASSERT_EQ(::link(target.c_str(), (dir.path() + "/GETVL3_1.REQ").c_str()), 0);
  ASSERT_EQ(f.OpenInPlace(dir.path() + "/getvl3_1.req"), dos::kOk);
  ASSERT_TRUE(f.Identity(&id));
  ASSERT_TRUE(dos::EntryIdentity(dir.path() + "/GETVL3_1.REQ", &entry, &link));
  EXPECT_FALSE(link);
  EXPECT_TRUE(id.SameFile(entry));
  EXPECT_EQ(id.links, 2u);
  f.Close();

  // Reading still follows a link: a board file may be linked on purpose.
  plant("SYSTEM1.BBS");
  ASSERT_EQ(f.OpenRead(dir.path() + "/SYSTEM1.BBS"), dos::kOk);
  char buf[8];
  EXPECT_EQ(f.ReadExact(buf, 8), dos::kOk);
}

}  // namespace
