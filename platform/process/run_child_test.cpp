// SPDX-License-Identifier: MIT
#include "platform/process/run_child.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos/dos_error.h"
#include "tests/testlib/board.h"

namespace {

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
