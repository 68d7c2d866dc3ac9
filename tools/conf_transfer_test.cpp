// SPDX-License-Identifier: MIT
#include "tools/conf_transfer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tools {
namespace {

ProgramSettings Vl3() { return InitialSettings(ProgramKind::kVl3); }

ProgramSettings Getvl3() { return InitialSettings(ProgramKind::kGetvl3); }

// A vl3 with every setting away from its initial value, paths holding
// what only an exact encoding carries: lower case, control bytes, '%',
// blanks at the ends, glyphs beyond ASCII, an empty path, a gap in the
// area list.
ProgramSettings ConfiguredVl3() {
  ProgramSettings s = Vl3();
  config::ConfigBlock& b = s.vl3;
  b.OutputPath.Set("C:\\Board\\Out");
  b.MailFile.Set(std::string(" C:\\M\x01%41\x7F\xE1\xFF", 12));
  b.NoMailFile.Set("C:\\NoMail ");
  b.LinkFile.Set("");
  b.UserFile.Set("/srv/board/USER");
  b.SystemPath.Set("C:\\" + std::string(252, 'S'));
  b.PauseAfterDisplay = 0;
  b.CheckRcvdMail = 0;
  b.CheckPrivilege = b.DirectScreenWrite = b.ExcludeAreas = b.IncludeAreas = 1;
  b.RescanOnUpdate = b.ShowMsgText = b.EnableToAll = b.ActivateLog = 1;
  b.OutputFormat = 2;
  b.NameColour = 203;
  b.AreaNoColour = 128;
  b.MessageNoColour = 255;
  b.DescriptionColour = 129;
  b.PunctuationColour = 200;
  b.HeaderColour = 150;
  b.TextColour = 160;
  b.AreaList.chars[0] = 3;
  b.AreaList.chars[2] = 12;
  b.AreaList.chars[19] = 99;
  return s;
}

bool SameBlock(const ProgramSettings& a, const ProgramSettings& b) { return SameSettings(a, b); }

TEST(ExportText, EveryByteComesBackAndNoControlByteGoesOut) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& stored : {all, std::string(" a "), std::string("%41"), std::string()}) {
    const std::string text = EncodeExportText(stored);
    for (char c : text) EXPECT_FALSE(static_cast<uint8_t>(c) < 0x20 || c == 0x7F) << text;
    std::string back;
    ASSERT_TRUE(DecodeExportText(text, &back)) << text;
    EXPECT_EQ(back, stored);
  }
  EXPECT_EQ(EncodeExportText("C:\\OPUS 100%"), "C:\\OPUS 100%25");
  EXPECT_EQ(EncodeExportText(" C:\\X "), "%20C:\\X%20");

  // By hand: a '%' that starts no escape is itself; a character that
  // code page 437 lacks, or broken UTF-8, is refused.
  std::string stored;
  ASSERT_TRUE(DecodeExportText("C:\\100%\\5%G", &stored));
  EXPECT_EQ(stored, "C:\\100%\\5%G");
  ASSERT_TRUE(DecodeExportText("C:\\\xC3\xA9t\xC3\xA9", &stored));  // été
  EXPECT_EQ(stored, "C:\\\x82t\x82");
  EXPECT_FALSE(DecodeExportText("C:\\\xE2\x82\xAC", &stored));  // €
  EXPECT_FALSE(DecodeExportText("C:\\\xC3", &stored));
}

TEST(ExportImport, EverySettingComesBackUnchanged) {
  for (const ProgramSettings& source : {ConfiguredVl3(), Vl3(), Getvl3()}) {
    const std::string text = ExportSettings(source);
    ProgramSettings target = source.kind == ProgramKind::kVl3 ? Vl3() : Getvl3();
    if (source.kind == ProgramKind::kVl3) target.vl3.ShowMsgText = 1;  // to be put back
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(ImportSettings(text, &target, &warnings, &error)) << error << "\n" << text;
    EXPECT_TRUE(SameBlock(target, source)) << text;
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(ExportSettings(target), text);
  }
  const std::string text = ExportSettings(ConfiguredVl3());
  EXPECT_EQ(text.substr(0, text.find('\n')), "# vl3 settings");
  EXPECT_NE(text.find("\nMailFile=%20C:\\M%01%2541%7Fß\u00A0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nLinkFile=\n"), std::string::npos);
  EXPECT_NE(text.find("\nAreaList=3,,12,,,,,,,,,,,,,,,,,99\n"), std::string::npos);
  EXPECT_NE(text.find("\nShowMsgText=yes\n"), std::string::npos);
  EXPECT_EQ(text.find("ProgramTitle"), std::string::npos);
  EXPECT_EQ(ExportSettings(Getvl3()).substr(0, 17), "# getvl3 settings");
}

TEST(ExportImport, Vl3IntoGetvl3CarriesTheReportersSettingsCutTo40) {
  ProgramSettings vl3 = ConfiguredVl3();
  vl3.vl3.OutputPath.Set("C:\\" + std::string(57, 'O'));  // 60 characters
  vl3.vl3.MailFile.Set("C:\\" + std::string(37, 'M'));    // exactly 40
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "import" : "copy");
    ProgramSettings getvl3 = Getvl3();
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(way == 0 ? ImportSettings(ExportSettings(vl3), &getvl3, &warnings, &error)
                         : CopySettings(vl3, &getvl3, &warnings, &error))
        << error;
    EXPECT_EQ(getvl3.getvl3.OutputPath.Get(), "C:\\" + std::string(37, 'O'));
    EXPECT_EQ(getvl3.getvl3.MailFile.Get(), "C:\\" + std::string(37, 'M'));
    EXPECT_EQ(getvl3.getvl3.LinkFile.Get(), "");
    EXPECT_EQ(getvl3.getvl3.NameColour, 203);
    EXPECT_EQ(getvl3.getvl3.ShowMsgText, 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "OutputPath has 60 characters; getvl3 keeps the first 40: C:\\" +
                               std::string(37, 'O'));
    EXPECT_TRUE(ReporterDifferences(vl3, getvl3).empty());
  }
}

TEST(ExportImport, Getvl3DoesNotCarryIntoVl3) {
  ProgramSettings vl3 = Vl3();
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_FALSE(ImportSettings(ExportSettings(Getvl3()), &vl3, &warnings, &error));
  EXPECT_NE(error.find("getvl3's settings do not carry into vl3"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(CopySettings(Getvl3(), &vl3, &warnings, &error));
  EXPECT_NE(error.find("do not carry"), std::string::npos);
  EXPECT_TRUE(SameBlock(vl3, Vl3()));
}

TEST(ExportImport, HandWrittenLinesAndTheirFaults) {
  constexpr const char* kNoHeader = "no \"# vl3 settings\" line first: not a settings export";
  struct Case {
    const char* text;
    const char* error;  // nullptr: taken
  } cases[] = {
      {"\n# vl3 settings\n# a comment\n  ShowMsgText = yes\r\nOutputFormat=3\n", nullptr},
      {"\r\n  # vl3 settings \r\nOutputPath=c:\\lower\\case.bbs\n", nullptr},
      {"# vl3 settings\nShowMsgText=yes\nOutputFormat=5\n",
       "line 3: OutputFormat: 5 is outside 1..4"},
      {"# vl3 settings\nShowMsgText\n", "line 2: \"ShowMsgText\" is not Name=Value"},
      {"# vl3 settings\nNoSuch=1\n", "line 2: \"NoSuch\" is not a setting of vl3"},
      {"# vl3 settings\nProgramTitle=MINE\n", "line 2: the program title is not settable"},
      {"# vl3 settings\nNameColour=127\n", "line 2: NameColour: 127 is outside 128..255"},
      {"# vl3 settings\nAreaList=3,100\n", "line 2: AreaList: \"100\" is not an area number 1..99"},
      {"# vl3 settings\nAreaList=1,,,,,,,,,,,,,,,,,,,,2\n", "line 2: AreaList has 20 slots"},
      {"# vl3 settings\nMailFile=C:\\\xE2\x82\xAC\n",
       "line 2: MailFile: the path holds a character"},
      // A later header line is a comment.
      {"# vl3 settings\nUserFile=C:\\x\n# getvl3 settings\n", nullptr},
      // Without the header first, nothing is taken.
      {"UserFile=C:\\x\n# vl3 settings\n", kNoHeader},
      {"# a comment\n# vl3 settings\nShowMsgText=yes\n", kNoHeader},
      {"ShowMsgText=yes\n", kNoHeader},
      {"#vl3 settings\nShowMsgText=yes\n", kNoHeader},
      {"NoSuch\n", kNoHeader},
      {"", "holds no setting"},
      {"# vl3 settings\n", "holds no setting"},
      {"\r\n# vl3 settings\r\n\r\n# a comment\n", "holds no setting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ProgramSettings vl3 = Vl3();
    std::vector<std::string> warnings;
    std::string error;
    const bool taken = ImportSettings(c.text, &vl3, &warnings, &error);
    EXPECT_EQ(taken, c.error == nullptr) << error;
    if (c.error != nullptr) {
      EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
      EXPECT_TRUE(SameBlock(vl3, Vl3()));
    }
  }
  // A vl3 export whose vl3-only settings are damaged is refused by getvl3
  // too, although those settings would not carry.
  ProgramSettings g = Getvl3();
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_FALSE(ImportSettings("# vl3 settings\nShowMsgText=yes\nCheckRcvdMail=maybe\n", &g,
                              &warnings, &error));
  EXPECT_EQ(error, "line 3: CheckRcvdMail: \"maybe\" is not yes/no/on/off/1/0");
  EXPECT_TRUE(SameBlock(g, Getvl3()));

  ProgramSettings vl3 = Vl3();
  ASSERT_TRUE(
      ImportSettings("# vl3 settings\nOutputPath=c:\\lower\\case.bbs", &vl3, &warnings, &error));
  EXPECT_EQ(vl3.vl3.OutputPath.Get(), "c:\\lower\\case.bbs");  // exact, no editor rule
  // A getvl3 takes no vl3-only setting under its own header, and names
  // both headers it takes.
  ProgramSettings getvl3 = Getvl3();
  EXPECT_FALSE(ImportSettings("# getvl3 settings\nUserFile=C:\\X\n", &getvl3, &warnings, &error));
  EXPECT_EQ(error, "line 2: \"UserFile\" is not a setting of getvl3");
  EXPECT_FALSE(ImportSettings("OutputFormat=2\n", &getvl3, &warnings, &error));
  EXPECT_EQ(error,
            "no \"# getvl3 settings\" line (or \"# vl3 settings\") first: not a settings export");
  EXPECT_TRUE(SameBlock(getvl3, Getvl3()));
}

TEST(CopySettings, BetweenCopiesOfOneProgramEverySettingButTheTitle) {
  ProgramSettings from = ConfiguredVl3();
  from.vl3.ProgramTitle.Set("DAMAGED");
  ProgramSettings to = Vl3();
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(CopySettings(from, &to, &warnings, &error)) << error;
  EXPECT_EQ(to.vl3.ProgramTitle.Get(), Vl3().vl3.ProgramTitle.Get());
  to.vl3.ProgramTitle = from.vl3.ProgramTitle;
  EXPECT_TRUE(SameBlock(to, from));
  EXPECT_TRUE(warnings.empty());

  ProgramSettings g = Getvl3();
  g.getvl3.OutputFormat = 1;
  g.getvl3.NoMailFile.Set("C:\\X");
  ProgramSettings g2 = Getvl3();
  ASSERT_TRUE(CopySettings(g, &g2, &warnings, &error));
  EXPECT_TRUE(SameBlock(g, g2));
}

TEST(ReporterDifferences, NamesWhatGetvl3WouldReportOtherwise) {
  // Out of the box the two programs link different files after the list.
  EXPECT_EQ(ReporterDifferences(Vl3(), Getvl3()), std::vector<std::string>{"LinkFile"});

  ProgramSettings vl3 = Vl3();
  ProgramSettings getvl3 = Getvl3();
  getvl3.getvl3.LinkFile.Set("C:\\OPUS\\MISC\\SYSMESS");  // letter case aside, the same
  EXPECT_TRUE(ReporterDifferences(vl3, getvl3).empty());
  getvl3.getvl3.ShowMsgText = 1;
  vl3.vl3.ShowMsgText = 2;  // any byte but 0 is on
  getvl3.getvl3.TextColour = 200;
  vl3.vl3.OutputPath.Set("C:\\OUT");
  EXPECT_EQ(ReporterDifferences(vl3, getvl3),
            (std::vector<std::string>{"OutputPath", "TextColour"}));
  // The indexer's settings are vl3's alone and never differ.
  vl3 = Vl3();
  getvl3 = Getvl3();
  getvl3.getvl3.LinkFile.Set(vl3.vl3.LinkFile.Get());
  vl3.vl3.UserFile.Set("C:\\ELSEWHERE");
  vl3.vl3.CheckPrivilege = 1;
  EXPECT_TRUE(ReporterDifferences(vl3, getvl3).empty());
}

}  // namespace
}  // namespace tools
