// Every program answers --help and --version before anything else: a
// usage text or its version on standard output, exit code 0, and no run
// (no start-up screen, no last-caller file looked for, no file touched).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/testlib/board.h"

namespace {

TEST(HelpVersionE2E, EveryProgramAnswersBothWords) {
  testboard::TempDir dir;
  for (const char* name : {"vl3", "getvl3", "vl3conf", "vl3show"}) {
    const std::string program = testboard::BuiltProgram(name);
    for (const char* word : {"--help", "-h"}) {
      const testboard::RunResult r = testboard::RunProgram(program, {word}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << name << " " << word;
      EXPECT_EQ(r.out.rfind(std::string("usage: ") + name + " ", 0), 0u)
          << name << " " << word << ": " << r.out;
      EXPECT_EQ(r.out.find("File Not Found"), std::string::npos) << name << ": " << r.out;
      EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << name << ": a screen was drawn";
      EXPECT_EQ(r.err, "") << name << " " << word;
    }
    const testboard::RunResult r = testboard::RunProgram(program, {"--version"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.out, std::string(name) + " " + VL3_VERSION + "\n");
    EXPECT_EQ(r.err, "") << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a program left a file";
}

}  // namespace
