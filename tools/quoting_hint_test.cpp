// SPDX-License-Identifier: MIT
#include "tools/quoting_hint.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellEatenWarning, OnlyADriveLetterWithoutItsBackslashInAPath) {
  const config::Setting& path = *config::FindSetting("OutputPath");
  const config::Setting& flag = *config::FindSetting("ShowMsgText");
  const struct {
    const config::Setting& setting;
    const char* value;
    bool warned;
  } cases[] = {
      {path, "C:OPUSVL3", true},      {path, "z:x", true},      {path, "C:..", true},
      {path, "C:\\OPUS\\VL3", false}, {path, "C:/OPUS", false}, {path, "C:", false},
      {path, "\\OPUS", false},        {path, "OPUS", false},    {path, "1:OPUS", false},
      {path, "CC:OPUS", false},       {flag, "C:OPUS", false},
  };
  for (const auto& c : cases) {
    const std::string w = tools::ShellEatenWarning(c.setting, c.value);
    EXPECT_EQ(!w.empty(), c.warned) << c.value;
    if (c.warned) {
      EXPECT_NE(w.find("quote it: OutputPath='C:\\OPUS\\VL3'"), std::string::npos) << w;
    }
  }
}

}  // namespace
