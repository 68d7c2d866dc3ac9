// SPDX-License-Identifier: MIT
#include "log/activity_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/testlib/board.h"

namespace {

TEST(ActivityLog, TwoDigitsAndStamp) {
  EXPECT_EQ(actlog::TwoDigits(0), "00");
  EXPECT_EQ(actlog::TwoDigits(7), "07");
  EXPECT_EQ(actlog::TwoDigits(42), "42");
  EXPECT_EQ(actlog::TwoDigits(123), "12");
  EXPECT_EQ(actlog::LogStamp({2026, 3, 5}, {9, 3, 7}), "& 05 Mar 09:03:07 ");
  EXPECT_EQ(actlog::LogStamp({2026, 12, 31}, {23, 59, 58}), "& 31 Dec 23:59:58 ");
}

TEST(ActivityLog, TextByCase) {
  rt::ErrorAddr none;
  rt::ErrorAddr at{2, 530, true};
  struct Case {
    uint8_t mode;
    uint8_t code;
    rt::ErrorAddr address;
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, none, "", "VL_3 Compile Normal Termination"},
      {2, 0, none, "User-File is Missing", "VL_3 Update User-File is Missing"},
      {1, 255, none, "", "VL_3 Error Compile 255 has Occurred at 0:0"},
      {3, 99, none, "", "VL_3 Error GetMail  99 has Occurred at 0:0"},
      {0, 0, none, "", "VL_3  Normal Termination"},
      {1, 2, at, "", "VL_3 Error Compile   2 has Occurred at 2:530"},
      // A message takes precedence over the exit code.
      {3, 5, at, "Data Files Missing", "VL_3 GetMail Data Files Missing"},
      {9, 0, none, "", "VL_3  Normal Termination"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(actlog::LogText(c.mode, c.code, c.address, c.message), c.text) << c.text;
}

TEST(ActivityLog, FirstEntryCreatesLaterOnesAppendAfterTheEndMark) {
  testboard::TempDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  actlog::WriteLogEntry(1, 0, rt::ErrorAddr{}, "");
  std::string first = testboard::ReadBytes(dir.path() + "/VL3.LOG");
  {
    std::ofstream out(dir.path() + "/VL3.LOG", std::ios::binary | std::ios::app);
    out << "\x1A";
  }
  actlog::WriteLogEntry(2, 0, rt::ErrorAddr{}, "User-File is Missing");
  std::string both = testboard::ReadBytes(dir.path() + "/VL3.LOG");
  ASSERT_EQ(chdir(old), 0);
  std::regex line1(
      "& \\d\\d [A-Z][a-z][a-z] \\d\\d:\\d\\d:\\d\\d VL_3 Compile Normal Termination\r\n");
  EXPECT_TRUE(std::regex_match(first, line1)) << first;
  ASSERT_GT(both.size(), first.size());
  EXPECT_EQ(both.substr(0, first.size()), first);
  std::string second = both.substr(first.size());
  EXPECT_EQ(second.find('\x1A'), std::string::npos);
  EXPECT_NE(second.find(" VL_3 Update User-File is Missing\r\n"), std::string::npos) << second;
}

}  // namespace
