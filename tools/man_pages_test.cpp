// The manual pages format without a warning, by mandoc's linter and by
// man-db with groff's warnings, whichever of them is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kPages[] = {"vl3.1", "getvl3.1", "vl3conf.1", "vl3show.1"};

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs command; its exit status and all it printed.
int RunCommand(const std::string& command, std::string* output) {
  output->clear();
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
  return pclose(p);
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
      std::string out;
      EXPECT_EQ(RunCommand(command, &out), 0) << command << ":\n" << out;
      EXPECT_EQ(out, "") << command;
    }
  }
}

}  // namespace
