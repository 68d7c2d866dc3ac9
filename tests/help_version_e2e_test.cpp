// SPDX-License-Identifier: MIT
// Every program answers --help and --version before anything else: a
// usage text or its version on standard output, exit code 0, and no run
// (no start-up screen, no last-caller file looked for, no file touched).
// The version is the build's, one for all five.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testlib/board.h"

namespace {

TEST(HelpVersionE2E, EveryProgramAnswersBothWords) {
  testboard::TempDir dir;
  for (const char* name : {"vl3", "getvl3", "vl3conf", "vl3show", "vl3watch"}) {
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

// A sysop reads --help on an 80-column console or terminal: no line of any
// program's usage text is wider, and each is plain text.
TEST(HelpVersionE2E, EveryUsageTextFitsEightyColumns) {
  testboard::TempDir dir;
  for (const char* name : {"vl3", "getvl3", "vl3conf", "vl3show", "vl3watch"}) {
    const testboard::RunResult r =
        testboard::RunProgram(testboard::BuiltProgram(name), {"--help"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << name;
    ASSERT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out.back(), '\n') << name << ": the last line has no line end";
    size_t start = 0, number = 1;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = r.out.substr(start, end - start);
      EXPECT_LE(line.size(), 80u) << name << " --help, line " << number << " is " << line.size()
                                  << " columns: " << line;
      for (unsigned char c : line)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F)
            << name << " --help, line " << number << ": byte " << static_cast<int>(c);
      ++number;
    }
  }
}

// getvl3 takes a task word; a word that looks like an option is refused
// before any file is looked at ("--bogus" would be line "-": LASTUSE-.BBS).
TEST(HelpVersionE2E, Getvl3RefusesAnOptionItDoesNotKnow) {
  testboard::Board board;
  board.SetLastUser('-', "Jo Caller");
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(board.root()))
      names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--bogus"}, {"-V"}, {"1", "-x"}}) {
    const testboard::RunResult r =
        testboard::RunProgram(testboard::BuiltProgram("getvl3"), args, board.Host("OPUS"));
    EXPECT_EQ(r.exit_code, 2) << args.back();
    EXPECT_EQ(r.err.rfind("getvl3: unknown option " + args.back() + "\nusage: getvl3 ", 0), 0u)
        << r.err;
    EXPECT_EQ(r.out, "") << args.back();
  }
  EXPECT_EQ(files(), before) << "a file was written";
  // Task words still name their lines.
  for (const auto& [word, file] :
       {std::pair{"G", "LASTUSER.BBS"}, std::pair{"1", "LASTUSE1.BBS"}}) {
    const testboard::RunResult r =
        testboard::RunProgram(testboard::BuiltProgram("getvl3"), {word}, board.Host("OPUS"));
    EXPECT_EQ(r.exit_code, 0) << word;
    EXPECT_NE(r.out.find(std::string(file) + "  -  File Not Found"), std::string::npos) << r.out;
  }
}

}  // namespace
