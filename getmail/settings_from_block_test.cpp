// SPDX-License-Identifier: MIT
#include "getmail/settings_from_block.h"

#include <gtest/gtest.h>

namespace getmail {
namespace {

TEST(GetMailSettingsFrom, TakesEachProgramsOwnBlock) {
  config::ConfigBlock vl3 = config::MakeInitialBlock();
  vl3.NoMailFile.Set("C:\\BOARD\\NOMAIL");
  vl3.ShowMsgText = 1;
  vl3.TextColour = 200;
  getmail::Settings s = GetMailSettingsFrom(vl3);
  EXPECT_EQ(s.OutputPath, "C:\\Opus");
  EXPECT_EQ(s.NoMailFile, "C:\\BOARD\\NOMAIL");
  EXPECT_EQ(s.LinkFile, "C:\\opus\\Misc\\Sysmess");
  EXPECT_EQ(s.ShowMsgText, 1);
  EXPECT_EQ(s.TextColour, 200);
  EXPECT_EQ(s.OutputFormat, 4);

  config::CompanionConfig c = config::MakeInitialCompanion();
  c.OutputPath.length = 99;  // damaged: read as its 40 characters
  c.PunctuationColour = 129;
  c.PauseAfterDisplay = 0;
  s = GetMailSettingsFrom(c);
  EXPECT_EQ(s.OutputPath, std::string("C:\\OPUS") + std::string(33, '\0'));
  EXPECT_EQ(s.LinkFile, "C:\\Opus\\Misc\\ShowFile");
  EXPECT_EQ(s.PunctuationColour, 129);
  EXPECT_EQ(s.PauseAfterDisplay, 0);
}

TEST(GetMailSettings, AFreshOneHoldsGetvl3sShippedBytes) {
  const getmail::Settings fresh;
  const getmail::Settings shipped = GetMailSettingsFrom(config::MakeInitialCompanion());
  EXPECT_TRUE(fresh.OutputPath.empty());
  for (const GetMailField& f : kGetMailFields) {
    if (f.byte != nullptr) {
      EXPECT_EQ(fresh.*f.byte, shipped.*f.byte) << f.name;
    }
  }
}

}  // namespace
}  // namespace getmail
