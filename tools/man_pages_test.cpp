// SPDX-License-Identifier: MIT
// The manual pages format without a warning, by mandoc's linter and by
// man-db with groff's warnings, whichever of them is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testlib/board.h"

namespace {

const char* const kPages[] = {"vl3.1", "getvl3.1", "vl3conf.1", "vl3show.1", "vl3watch.1"};

bool Have(const char* tool) {
  return testboard::RunShell(std::string("command -v ") + tool).exit_code == 0;
}

TEST(ManPages, LintClean) {
  std::vector<std::string> linters;
  if (Have("mandoc")) linters.push_back("mandoc -T lint -W warning '%s' 2>&1");
  // man -l formats the file as given; groff's warnings arrive on standard
  // error, the page itself is thrown away.
  if (Have("man") && Have("groff"))
    linters.push_back("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '%s' 2>&1 >/dev/null");
  if (linters.empty())
    GTEST_SKIP() << "neither mandoc nor man with groff is installed: the pages cannot be checked";
  for (const std::string& linter : linters) {
    for (const char* page : kPages) {
      const std::string path = std::string(VL3_SOURCE_DIR) + "/man/" + page;
      std::string command = linter;
      command.replace(command.find("%s"), 2, path);
      const testboard::RunResult r = testboard::RunShell(command);
      EXPECT_EQ(r.exit_code, 0) << command << ":\n" << r.out << r.err;
      EXPECT_EQ(r.out + r.err, "") << command;
    }
  }
}

}  // namespace
