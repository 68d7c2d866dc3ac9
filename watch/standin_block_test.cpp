// SPDX-License-Identifier: MIT
#include "watch/standin_block.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/testlib/board.h"

namespace watch {
namespace {

// A stand-in's bytes: code, the block, more code.
std::string Standin(std::string_view path) {
  std::string block = "VL3 STANDIN DATA";
  block += std::string("\x01\x00\x05\x00\x58\x02", 6);
  std::string field(path);
  field.resize(80, '\0');
  return std::string("\xE9\x5D\x00", 3) + block + field + "\xB4\x4C\xCD\x21";
}

TEST(StandinBlock, TheDisplayDirectoryIsSetInPlaceAndNothingElseMoves) {
  std::string com = Standin("C:\\OPUS");
  const std::string before = com;
  ASSERT_TRUE(IsStandin(com));
  EXPECT_EQ(StandinOutputPath(com), "C:\\OPUS");
  ASSERT_TRUE(SetStandinOutputPath(&com, "D:\\BBS\\LINES"));
  EXPECT_EQ(StandinOutputPath(com), "D:\\BBS\\LINES");
  EXPECT_EQ(com.size(), before.size());
  EXPECT_EQ(com.substr(0, 25), before.substr(0, 25));
  EXPECT_EQ(com.substr(com.size() - 4), before.substr(before.size() - 4));
  // A shorter path leaves no trace of the longer one.
  ASSERT_TRUE(SetStandinOutputPath(&com, "C:\\OPUS"));
  EXPECT_EQ(com, before);

  const struct {
    std::string program;
    std::string path;
  } refused[] = {
      {Standin("C:\\OPUS"), std::string(80, 'A')},  // no room for the NUL
      {"MZ plain DOS program", "C:\\OPUS"},         // no block
      {Standin("C:\\OPUS").substr(0, 40), "C:\\"},  // cut short
      {std::string("VL3 STANDIN DATA\x02", 17) + std::string(90, '\0'), "C:\\"},  // version
  };
  for (const auto& c : refused) {
    std::string p = c.program;
    EXPECT_FALSE(SetStandinOutputPath(&p, c.path)) << c.path;
    EXPECT_EQ(p, c.program);
  }
}

TEST(StandinBlock, TheBuiltStandInsCarryTheShippedBlock) {
  const std::string dir = StandinDirectory(testboard::BuiltProgram("."));
  if (dir.empty()) GTEST_SKIP() << "built without nasm: no stand-ins (apt-get install nasm)";
  for (const char* name : kStandinNames) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    const std::string com((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(IsStandin(com)) << name;
    EXPECT_EQ(StandinOutputPath(com), "C:\\OPUS") << name;
    EXPECT_LT(com.size(), 4096u) << name;
  }
}

}  // namespace
}  // namespace watch
