// SPDX-License-Identifier: MIT
#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "config/companion_config.h"
#include "config/config_block.h"

namespace config {
namespace {

// The shipped bytes, written out field by field independently of the list.
struct Expected {
  std::string bytes;
  void Text(size_t at, size_t capacity, std::string_view text) {
    ASSERT_LE(at + 1 + capacity, bytes.size());
    bytes[at] = static_cast<char>(text.size());
    bytes.replace(at + 1, text.size(), text);
  }
  void Bytes(size_t at, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) bytes[at++] = static_cast<char>(v);
  }
};

template <class Block>
std::string BytesOf(const Block& b) {
  return std::string(reinterpret_cast<const char*>(&b), sizeof b);
}

TEST(InitialBlocks, AreTheShippedBytes) {
  Expected vl3{std::string(1831, '\0')};
  vl3.Text(0x000, 255, "VELLOTAR 3\xE1");
  vl3.Text(0x100, 255, "C:\\Opus");
  vl3.Text(0x200, 255, "C:\\OPUS\\Misc\\Ismail");
  vl3.Text(0x300, 255, "C:\\Opus\\Misc\\Nomail");
  vl3.Text(0x400, 255, "C:\\opus\\Misc\\Sysmess");
  vl3.Text(0x500, 255, "C:\\Opus\\USER");
  vl3.Text(0x600, 255, "C:\\OPUS");
  vl3.Bytes(0x700, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 138, 143, 142, 143, 139, 139, 131, 20});
  EXPECT_EQ(BytesOf(MakeInitialBlock()), vl3.bytes);
  EXPECT_EQ(BytesOf(Config), vl3.bytes);

  Expected getvl3{std::string(175, '\0')};
  getvl3.Text(0x00, 40, "C:\\OPUS");
  getvl3.Text(0x29, 40, "C:\\OPUS\\MISC\\Ismail");
  getvl3.Text(0x52, 40, "C:\\OPUS\\MISC\\Nomail");
  getvl3.Text(0x7B, 40, "C:\\Opus\\Misc\\ShowFile");
  getvl3.Bytes(0xA4, {1, 0, 0, 4, 138, 143, 142, 143, 139, 139, 131});
  EXPECT_EQ(BytesOf(MakeInitialCompanion()), getvl3.bytes);
}

TEST(SettingsList, EditorRowsNumberEachScreenFromOne) {
  struct Screen {
    SettingKind kind;
    int rows;
  } screens[] = {{SettingKind::kPath, 6}, {SettingKind::kFlag, 10}, {SettingKind::kColour, 7}};
  for (const Screen& screen : screens) {
    std::set<int> rows;
    for (const Setting& s : kSettings) {
      if (s.kind == screen.kind) {
        EXPECT_TRUE(rows.insert(s.editor_row).second) << s.name;
      }
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(screen.rows));
    EXPECT_EQ(*rows.begin(), 1);
    EXPECT_EQ(*rows.rbegin(), screen.rows);
  }
  for (const Setting& s : kSettings) {
    if (s.kind == SettingKind::kFlag) {
      EXPECT_EQ(s.label.size(), 20u) << s.name;
    }
    EXPECT_EQ(s.kind == SettingKind::kPath, !s.prompt.empty()) << s.name;
  }
}

TEST(SettingsList, GetVl3HasExactlyTheGetMailSettings) {
  std::string names;
  for (const Setting& s : kSettings)
    if (s.getvl3.Present()) names += std::string(s.name) + " ";
  EXPECT_EQ(names,
            "OutputPath MailFile NoMailFile LinkFile PauseAfterDisplay ShowMsgText ActivateLog "
            "OutputFormat NameColour AreaNoColour MessageNoColour DescriptionColour "
            "PunctuationColour HeaderColour TextColour ");
}

TEST(SettingText, ClampsADamagedLengthAndCutsALongValue) {
  const Place& path = SettingNamed("OutputPath").getvl3;
  CompanionConfig c = MakeInitialCompanion();
  c.OutputPath.length = 200;
  EXPECT_EQ(SettingText(path, &c).size(), 40u);
  SetSettingText(path, &c, std::string(60, 'x'));
  EXPECT_EQ(c.OutputPath.length, 40);
  EXPECT_EQ(c.OutputPath.Get(), std::string(40, 'x'));
  // The next field is untouched.
  EXPECT_EQ(c.MailFile.Get(), "C:\\OPUS\\MISC\\Ismail");
  SetSettingText(path, &c, "");
  EXPECT_EQ(c.OutputPath.length, 0);
}

TEST(CopySharedSettings, TakesWhatBothHaveAndLeavesTheRest) {
  ConfigBlock vl3 = MakeInitialBlock();
  vl3.OutputPath.Set("C:\\" + std::string(57, 'D'));
  vl3.TextColour = 255;
  vl3.ActivateLog = 1;
  CompanionConfig c = MakeInitialCompanion();
  c.LinkFile.chars[39] = 'Z';  // past the text: not a setting's byte
  CopySharedSettings(Program::kVl3, &vl3, Program::kGetvl3, &c);
  EXPECT_EQ(c.OutputPath.Get(), "C:\\" + std::string(37, 'D'));
  EXPECT_EQ(c.LinkFile.Get(), "C:\\opus\\Misc\\Sysmess");
  EXPECT_EQ(c.LinkFile.chars[39], 'Z');
  EXPECT_EQ(c.TextColour, 255);
  EXPECT_EQ(c.ActivateLog, 1);

  // And back: GETVL3's settings over VL3's leave VL3's own alone.
  ConfigBlock back = MakeInitialBlock();
  back.CheckPrivilege = 1;
  CopySharedSettings(Program::kGetvl3, &c, Program::kVl3, &back);
  EXPECT_EQ(back.OutputPath.Get(), "C:\\" + std::string(37, 'D'));
  EXPECT_EQ(back.CheckPrivilege, 1);
  EXPECT_EQ(back.UserFile.Get(), "C:\\Opus\\USER");
}

}  // namespace
}  // namespace config
