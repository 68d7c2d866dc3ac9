// SPDX-License-Identifier: MIT
#include "config/entry_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConvertEntryNumber, AcceptsDecimalAndDollarHexOnly) {
  struct Case {
    std::string entry;
    bool ok;
    long value;
  } cases[] = {
      {"203", true, 203}, {"$CB", true, 203}, {"$cb", true, 203}, {"  128", true, 128},
      {"+5", true, 5},    {"-5", true, -5},   {"0", true, 0},     {"007", true, 7},
      {"$0", true, 0},    {"99", true, 99},   {"", false, 0},     {"   ", false, 0},
      {"12a", false, 0},  {"$", false, 0},    {"-", false, 0},    {"+", false, 0},
      {"5 ", false, 0},   {"1 2", false, 0},  {"$G", false, 0},   {"-$5", false, 0},
      {"$-5", false, 0},  {"CB", false, 0},   {"a", false, 0},    {"\t5", false, 0},
      {"0x1F", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.entry + "]");
    long v = -12345;
    EXPECT_EQ(config::ConvertEntryNumber(c.entry, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : -12345);
  }
}

TEST(ConvertEntryNumber, LongDigitRunsDoNotOverflow) {
  long v = 0;
  ASSERT_TRUE(config::ConvertEntryNumber("99999999999999999999999999", &v));
  EXPECT_GT(v, 255);
  ASSERT_TRUE(config::ConvertEntryNumber("$FFFFFFFFFFFFFFFFFFFFFFFF", &v));
  EXPECT_GT(v, 255);
}

}  // namespace
