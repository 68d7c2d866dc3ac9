// SPDX-License-Identifier: MIT
#include "tools/conf_fields.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tools {
namespace {

ProgramSettings Vl3() { return InitialSettings(ProgramKind::kVl3); }

ProgramSettings Getvl3() { return InitialSettings(ProgramKind::kGetvl3); }

TEST(StorePathEntry, FollowsTheEditorsPathEntry) {
  struct Case {
    // The minimum of two characters counts what was typed, not what is stored: ".bbs" has four, so
    // it is accepted although the cut leaves an empty name, while "a" is refused. The cut needs
    // the dot, so "bbs" stays whole.
    const char* typed;
    size_t capacity;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"c:\\opus\\misc\\mail.bbs", 255, "C:\\OPUS\\MISC\\MAIL"},
      {"C:\\Opus", 255, "C:\\OPUS"},
      // Only a real extension goes: a directory named BBS stays.
      {"C:\\BBS", 255, "C:\\BBS"},
      {"bbs", 255, "BBS"},
      {".bbs", 255, ""},
      {"C:\\MAIL.BBSX", 255, "C:\\MAIL.BBSX"},
      {"ab", 255, "AB"},
      {"a", 255, nullptr},
      {"", 255, nullptr},
      // Letters beyond ASCII keep their case, in code page 437.
      {"c:\\\xC3\xbc", 255, "C:\\\x81"},
      {"C:\\\xE2\x82\xAC", 255, nullptr},  // the euro sign: not in the code page
      {"C:\\\x1B[2J", 255, nullptr},
      {"C:\\\xC3", 255, nullptr},  // a cut UTF-8 sequence
  };
  for (const Case& c : cases) {
    std::string stored, error;
    bool ok = StorePathEntry(c.typed, c.capacity, &stored, &error);
    // Null marks a refusal because the empty string is itself a valid result, as for ".bbs".
    if (c.stored == nullptr) {
      EXPECT_FALSE(ok) << c.typed;
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_TRUE(ok) << c.typed << ": " << error;
      EXPECT_EQ(stored, c.stored);
    }
  }
}

TEST(StorePathEntry, CapacityCountsTheStoredText) {
  std::string stored, error;
  // Three characters of "C:\" and 37 more make exactly 40. With ".BBS" the typed text is 44 long
  // but still fits, since the limit applies after the cut; one further letter makes 41 and is
  // refused.
  const std::string forty = "C:\\" + std::string(37, 'X');
  EXPECT_TRUE(StorePathEntry(forty, 40, &stored, &error));
  EXPECT_TRUE(StorePathEntry(forty + ".BBS", 40, &stored, &error));
  EXPECT_EQ(stored, forty);
  EXPECT_FALSE(StorePathEntry(forty + "Y", 40, &stored, &error));
  EXPECT_NE(error.find("at most 40"), std::string::npos) << error;
  EXPECT_TRUE(StorePathEntry(std::string(255, 'a'), 255, &stored, &error));
  EXPECT_FALSE(StorePathEntry(std::string(256, 'a'), 255, &stored, &error));
}

TEST(ApplyAssignment, ValuesByKind) {
  struct Case {
    // A colour is taken from 128 to 255, so 127 and 256 are the nearest refusals. $CB is
    // hexadecimal, 12 * 16 + 11 = 203. A blank or plus sign before the number is accepted, a blank
    // after it is not.
    const char* assignment;
    bool accepted;
  } cases[] = {
      {"NameColour=203", true},   {"NameColour=$CB", true},       {"NameColour=$cb", true},
      {"NameColour= 203", true},  {"NameColour=+203", true},      {"NameColour=128", true},
      {"NameColour=255", true},   {"NameColour=127", false},      {"NameColour=256", false},
      {"NameColour=12a", false},  {"NameColour=", false},         {"NameColour=$", false},
      {"NameColour=203 ", false}, {"NameColour=-203", false},     {"OutputFormat=1", true},
      {"OutputFormat=4", true},   {"OutputFormat=0", false},      {"OutputFormat=5", false},
      {"OutputFormat=x", false},  {"ShowMsgText=yes", true},      {"ShowMsgText=NO", true},
      {"ShowMsgText=on", true},   {"ShowMsgText=off", true},      {"ShowMsgText=1", true},
      {"ShowMsgText=0", true},    {"ShowMsgText=2", false},       {"ShowMsgText=", false},
      {"ShowMsgText=y", false},   {"outputpath=C:\\BOARD", true}, {"ProgramTitle=X", false},
      {"Nonsense=1", false},      {"NameColour", false},          {"=1", false},
  };
  for (const Case& c : cases) {
    // Fresh settings for each case, so a value accepted earlier cannot affect the outcome of a
    // later one.
    ProgramSettings s = Vl3();
    const ProgramSettings before = s;
    std::string error;
    EXPECT_EQ(ApplyAssignment(&s, c.assignment, &error), c.accepted)
        << c.assignment << ": " << error;
    if (!c.accepted) {
      EXPECT_TRUE(SameSettings(s, before)) << c.assignment;
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(ApplyAssignment, StoresWhatTheEditorWould) {
  ProgramSettings s = Vl3();
  std::string error;
  for (const char* a : {"NameColour=$CB", "OutputFormat=2", "ActivateLog=on", "CheckRcvdMail=no",
                        "MailFile=c:\\opus\\misc\\mail.bbs"})
    ASSERT_TRUE(ApplyAssignment(&s, a, &error)) << a << ": " << error;
  config::ConfigBlock want = config::MakeInitialBlock();
  want.NameColour = 203;
  want.OutputFormat = 2;
  want.ActivateLog = 1;
  want.CheckRcvdMail = 0;
  want.MailFile.Set("C:\\OPUS\\MISC\\MAIL");
  // Comparing the whole block, not just the five fields, also catches a write that strays into a
  // neighbouring field, and requires the bytes behind MailFile's text to match what Set leaves.
  EXPECT_EQ(std::memcmp(&s.vl3, &want, sizeof want), 0);
}

TEST(ApplyAssignment, AreaListWorksOnSlotsLikeTheAreaScreen) {
  ProgramSettings s = Vl3();
  std::string error;
  auto apply = [&](const char* value) {
    return ApplyAssignment(&s, std::string("AreaList=") + value, &error);
  };
  auto listed = [&] { return DescribeField(s, "AreaList"); };
  // Adding takes the first free slot and allows duplicates, so 5 ends up in the list twice.
  // Removing it then empties both of its slots and leaves 9 in the second, which is why the 7
  // added next lands before it.
  ASSERT_TRUE(apply("+5") && apply("+9") && apply("+5"));
  EXPECT_EQ(listed(), "AreaList = 5,9,5   (Areas To Include or Exclude)");
  ASSERT_TRUE(apply("-5"));
  EXPECT_EQ(listed(), "AreaList = 9   (Areas To Include or Exclude)");
  ASSERT_TRUE(apply("+7"));  // the first freed slot
  EXPECT_EQ(listed(), "AreaList = 7,9   (Areas To Include or Exclude)");
  EXPECT_EQ(s.vl3.AreaList.chars[0], 7);
  EXPECT_EQ(s.vl3.AreaList.chars[1], 9);
  ASSERT_TRUE(apply("-42"));  // not in the list: nothing to remove
  ASSERT_TRUE(apply("3, 7,$0C"));
  EXPECT_EQ(listed(), "AreaList = 3,7,12   (Areas To Include or Exclude)");
  // The length byte stays at the slot count of 20 however few areas are listed; it does not count
  // them.
  EXPECT_EQ(s.vl3.AreaList.length, 20);

  const ProgramSettings before = s;
  // No item may be empty here, so "3,,7" and "3," are refused; a wholly empty value, tried below,
  // is accepted and clears the list.
  for (const char* bad : {"0", "100", "+0", "+100", "-x", "3,,7", "3,", "x", "+"}) {
    EXPECT_FALSE(apply(bad)) << bad;
    EXPECT_TRUE(SameSettings(s, before)) << bad;
  }
  std::string twenty, twenty_one;
  for (int i = 1; i <= 20; ++i) twenty += (i > 1 ? "," : "") + std::to_string(i);
  twenty_one = twenty + ",21";
  EXPECT_FALSE(apply(twenty_one.c_str()));
  ASSERT_TRUE(apply(twenty.c_str()));
  EXPECT_FALSE(apply("+50"));  // every slot taken
  EXPECT_NE(error.find("20"), std::string::npos) << error;
  ASSERT_TRUE(apply(""));
  EXPECT_EQ(listed(), "AreaList =    (Areas To Include or Exclude)");
  EXPECT_EQ(s.vl3.AreaList.length, 20);
}

TEST(ApplyAssignment, GetVl3HasItsOwnFieldsAndCapacity) {
  ProgramSettings s = Getvl3();
  std::string error;
  for (const char* a : {"UserFile=C:\\OPUS\\USER", "SystemPath=C:\\OPUS", "AreaList=1",
                        "CheckPrivilege=yes", "ProgramTitle=x"}) {
    EXPECT_FALSE(ApplyAssignment(&s, a, &error)) << a;
  }
  // getvl3's OutputPath holds 40 characters: 3 + 37 fits, 3 + 38 does not. The last check shows
  // that the refused value left the accepted one in place.
  EXPECT_TRUE(ApplyAssignment(&s, "OutputPath=C:\\" + std::string(37, 'a'), &error)) << error;
  EXPECT_FALSE(ApplyAssignment(&s, "OutputPath=C:\\" + std::string(38, 'a'), &error));
  EXPECT_EQ(s.getvl3.OutputPath.Get(), "C:\\" + std::string(37, 'A'));
}

// What another tool needs of the list: every setting of a program by
// name, its value as text, and back.
TEST(SettingValue, ReadsBackWhatSetSettingStored) {
  struct Case {
    const char* name;
    const char* value;
    const char* reads;
  } cases[] = {
      {"OutputPath", "c:\\board", "C:\\BOARD"},
      {"LinkFile", "C:\\X\\LINK.BBS", "C:\\X\\LINK"},
      {"ShowMsgText", "on", "yes"},
      {"PauseAfterDisplay", "0", "no"},
      {"OutputFormat", "2", "2"},
      {"TextColour", "$CB", "203"},
      {"AreaList", "3,7", "3,7"},
  };
  for (ProgramSettings s : {Vl3(), Getvl3()}) {
    size_t seen = 0;
    for (const config::Setting* setting : config::SettingsOf(s.kind)) {
      ++seen;
      EXPECT_EQ(FindSettingOf(s.kind, setting->name), setting);
      // Only an empty area list reads as nothing.
      EXPECT_EQ(SettingValue(s, *setting).empty(), setting->name == "AreaList") << setting->name;
    }
    EXPECT_EQ(seen, s.kind == ProgramKind::kVl3 ? 26u : 15u);
    for (const Case& c : cases) {
      const config::Setting* setting = FindSettingOf(s.kind, c.name);
      if (setting == nullptr) {
        EXPECT_STREQ(c.name, "AreaList");  // VL3's only
        EXPECT_EQ(s.kind, ProgramKind::kGetvl3);
        continue;
      }
      std::string error;
      ASSERT_TRUE(SetSetting(&s, *setting, c.value, &error)) << c.name << ": " << error;
      EXPECT_EQ(SettingValue(s, *setting), c.reads) << c.name;
      // Storing the reading again must change nothing: C:\X\LINK.BBS has become C:\X\LINK, which
      // the path rule leaves alone, and $CB has become 203, the same colour.
      const ProgramSettings before = s;
      ASSERT_TRUE(SetSetting(&s, *setting, SettingValue(s, *setting), &error)) << c.name;
      EXPECT_TRUE(SameSettings(s, before)) << c.name;
    }
  }
  ProgramSettings s = Vl3();
  std::string error;
  EXPECT_FALSE(SetSetting(&s, *FindSettingOf(s.kind, "programtitle"), "X", &error));
  EXPECT_EQ(SettingValue(s, *FindSettingOf(s.kind, "ProgramTitle")), "VELLOTAR 3ß");
  EXPECT_EQ(FindSettingOf(ProgramKind::kGetvl3, "UserFile"), nullptr);
}

TEST(DescribeSettings, OneLinePerFieldWithTheEditorsLabels) {
  ProgramSettings s = Vl3();
  s.vl3.DirectScreenWrite = 7;  // a byte the editor never stores
  // Two slots are filled with empty ones around them; the listing skips the empty slots and the
  // code 120, leaving just 12.
  s.vl3.AreaList.chars[3] = 12;
  s.vl3.AreaList.chars[5] = 120;  // names no area
  std::vector<std::string> lines = DescribeSettings(s);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "ProgramTitle = VELLOTAR 3ß   (program title, not settable)");
  EXPECT_EQ(lines[1], "OutputPath = C:\\Opus   (Output Files Destination)");
  EXPECT_EQ(lines[3], "NoMailFile = C:\\Opus\\Misc\\Nomail   (File to shown for no Mail)");
  EXPECT_EQ(lines[7], "PauseAfterDisplay = yes   (Pause after Display)");
  EXPECT_EQ(lines[9], "CheckPrivilege = no   (Check Privilege)");
  EXPECT_EQ(lines[10], "DirectScreenWrite = yes (stored as 7)   (Direct Screen Write)");
  EXPECT_EQ(lines[17], "OutputFormat = 4   (VLIST.BBS Output format)");
  // 138 is 128 + 10 and 131 is 128 + 3, so the colour names come from 10, light green, and 3,
  // cyan.
  EXPECT_EQ(lines[18], "NameColour = 138 light green on black   (Name Colour)");
  EXPECT_EQ(lines[24], "TextColour = 131 cyan on black   (Actual Text)");
  EXPECT_EQ(lines[25], "AreaList = 12   (Areas To Include or Exclude)");

  ProgramSettings g = Getvl3();
  // Set bypasses the path entry's rule, which would refuse the escape character, so the listing
  // has to cope with it: it shows ^[ instead of sending the raw byte to the terminal.
  g.getvl3.LinkFile.Set("C:\\\x1B[2J");
  lines = DescribeSettings(g);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[3], "LinkFile = C:\\^[[2J   (Link Filename)");
  EXPECT_EQ(lines[8], "NameColour = 138 light green on black   (Name Colour)");
}

}  // namespace
}  // namespace tools
