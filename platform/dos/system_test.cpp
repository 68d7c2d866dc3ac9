// SPDX-License-Identifier: MIT
#include "platform/dos/system.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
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

}  // namespace
