// SPDX-License-Identifier: MIT
#include "platform/dos/ascii_case.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

// Only a to z fold: the bytes beside them in ASCII and code page 437's
// accented letters (0x81 u-umlaut, 0x9A U-umlaut) keep their case.
TEST(AsciiCase, FoldsOnlyTheAsciiLetters) {
  EXPECT_EQ(AsciiUpper(std::string("abz@[`{~09")), "ABZ@[`{~09");
  EXPECT_EQ(AsciiUpper(std::string("m\x81ller")), "M\x81LLER");
  EXPECT_EQ(AsciiUpper(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(AsciiCase, SameNameComparesLengthAndFoldedBytes) {
  struct Case {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"Yes", "yes", true},    {"", "", true},           {"yes", "ye", false},
      {"\x81", "\x9A", false}, {"a\x81", "A\x81", true}, {"`", "@", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameIgnoringAsciiCase(c.a, c.b), c.same) << c.a << "|" << c.b;
  static_assert(SameIgnoringAsciiCase("AreaList", "arealist"));
}

}  // namespace
}  // namespace dos
