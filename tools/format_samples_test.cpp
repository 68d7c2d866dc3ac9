// SPDX-License-Identifier: MIT
#include "tools/format_samples.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

ProgramSettings Vl3() { return InitialSettings(ProgramKind::kVl3); }

// The four layouts as the caller sees them, line by line after each
// heading, for areas 5 (12, marked 15) and 7 (3).
TEST(FormatSamples, EachLayoutAsTheCallerSeesIt) {
  ProgramSettings s = Vl3();
  s.vl3.LinkFile.Set("");
  const std::string want =
      "OutputFormat=1\n"
      "\n\n   Area #5 - 12,r15\n   Area #7 - 3\n\nPress ENTER to continue[answer]\n"
      "\n"
      "OutputFormat=2\n"
      "\n\n   Area #5 - \"General chat\"\nMessage(s) - 12,r15\n"
      "   Area #7 - \"Sysop\"\nMessage(s) - 3\n\nPress ENTER to continue[answer]\n"
      "\n"
      "OutputFormat=3\n"
      "\n[name]\n\n   Area #5 - \"General chat\"\n\nMessage(s) - 12,r15\n\n"
      "   Area #7 - \"Sysop\"\n\nMessage(s) - 3\n\n" +
      std::string(50, ' ') +
      "Press ENTER to continue[answer]\n"
      "\n"
      "OutputFormat=4 (this program's)\n"
      "\nName:     [name]\nArea:     #5 - \"General chat\"\nMsg(s):   12,r15\n"
      "Area:     #7 - \"Sysop\"\nMsg(s):   3\n\nPress ENTER to continue[answer]\n";
  EXPECT_EQ(RenderFormatSamples(s, false), want);
}

TEST(FormatSamples, InTheProgramsOwnSettings) {
  ProgramSettings s;
  s.kind = ProgramKind::kGetvl3;
  s.getvl3 = config::MakeInitialCompanion();
  s.getvl3.OutputFormat = 2;
  s.getvl3.PauseAfterDisplay = 0;
  s.getvl3.ShowMsgText = 1;
  s.getvl3.AreaNoColour = 128 + 12 + 16 * 1;  // light red on blue
  const std::string plain = RenderFormatSamples(s, false);
  EXPECT_NE(plain.find("OutputFormat=2 (this program's)\n"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("Press ENTER"), std::string::npos);
  EXPECT_NE(plain.find("Message(s) - 3[show C:\\OPUS\\MSGBASE]\n[show C:\\Opus\\Misc\\ShowFile]\n"),
            std::string::npos)
      << plain;
  // On a terminal each piece comes in its colour: the area number in
  // light red (91) on blue (44).
  const std::string coloured = RenderFormatSamples(s, true);
  EXPECT_NE(coloured.find("#5"), std::string::npos);
  EXPECT_NE(coloured.find("91;44m#5"), std::string::npos) << coloured;
}

}  // namespace
}  // namespace tools
