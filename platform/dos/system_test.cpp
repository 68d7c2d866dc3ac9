// SPDX-License-Identifier: MIT
#include "platform/system.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "tests/testlib/board.h"

namespace {

TEST(CommandLine, SplitsAtBlanksAndControlCharactersAndArgZeroIsTheRealProgram) {
  std::vector<std::string> words = {"some/link/name", "COMPILE\t2",
                                    " a  b\x01"
                                    "c",
                                    "\xe4"
                                    "x",
                                    ""};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  dos::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(dos::ArgCount(), 6);
  const char* expected[] = {"COMPILE", "2", "a", "b", "c", "\xe4x"};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(dos::Arg(i), expected[i - 1]) << i;
  EXPECT_EQ(dos::Arg(7), "");
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(dos::Arg(0), std::string(self, static_cast<size_t>(n)));
  dos::SetCommandLine(0, nullptr);
  EXPECT_EQ(dos::ArgCount(), 0);
  EXPECT_EQ(dos::Arg(1), "");
}

TEST(DosCodes, FromErrno) {
  const std::pair<int, uint16_t> cases[] = {
      {0, 0},       {ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5}, {EPERM, 5},   {EROFS, 5},
      {ETXTBSY, 5}, {ENOSPC, 101}, {EDQUOT, 101}, {EIO, 162},  {ENXIO, 152}, {ENOEXEC, 11},
  };
  for (const auto& [err, code] : cases) EXPECT_EQ(dos::FromErrno(err), code) << err;
}

// Only what this system can start counts as started: a DOS program or a
// plain text file of the name is refused, a script or an ELF program runs
// (its own outcome is not examined).
TEST(RunChild, StartsOnlyLinuxPrograms) {
  testboard::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    mode_t mode;
    uint16_t code;
  } cases[] = {
      {"GETVL3.EXE", std::string("MZ\x90\x00", 4) + std::string(200, '\0'), 0755,
       dos::kInvalidFormat},
      {"batch", "getvl3 install\r\n", 0755, dos::kInvalidFormat},
      {"empty", "", 0755, dos::kInvalidFormat},
      {"not-executable", "#!/bin/sh\n", 0644, dos::kFileNotFound},
      {"no-interpreter", "#!/nonexistent/sh\n", 0755, dos::kFileNotFound},
      {"script", "#!/bin/sh\nexit 3\n", 0755, dos::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/" + c.name;
    testboard::WriteBytes(path, c.bytes);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(dos::RunChild(path, "Install"), c.code);
  }
  EXPECT_EQ(dos::RunChild(dir.path() + "/missing", ""), dos::kFileNotFound);
  ASSERT_EQ(mkdir((dir.path() + "/getvl3").c_str(), 0755), 0);
  EXPECT_NE(dos::RunChild(dir.path() + "/getvl3", ""), dos::kOk);
  EXPECT_EQ(dos::RunChild("/bin/true", ""), dos::kOk);
}

}  // namespace
