// SPDX-License-Identifier: MIT
#include <cstdint>

#include "config/config_block.h"
#include "config/config_editor.h"
#include "config/editor_screens.h"
#include "config/menu_bar.h"
#include "config/settings.h"
#include "platform/terminal/console.h"

namespace config {

namespace {

using enum con::PcColour;

// Row n of the screen is the flag whose editor row is n, which is not the
// order of the fields in the block.
constexpr const Setting* kFlags[10] = {
    &OnEditorRow(SettingKind::kFlag, 1), &OnEditorRow(SettingKind::kFlag, 2),
    &OnEditorRow(SettingKind::kFlag, 3), &OnEditorRow(SettingKind::kFlag, 4),
    &OnEditorRow(SettingKind::kFlag, 5), &OnEditorRow(SettingKind::kFlag, 6),
    &OnEditorRow(SettingKind::kFlag, 7), &OnEditorRow(SettingKind::kFlag, 8),
    &OnEditorRow(SettingKind::kFlag, 9), &OnEditorRow(SettingKind::kFlag, 10),
};

constexpr MenuLabels MakeFlagLabels() {
  MenuLabels labels{};
  for (int row = 1; row <= 10; ++row) labels[row - 1] = kFlags[row - 1]->label;
  return labels;
}
constexpr MenuLabels kFlagLabels = MakeFlagLabels();

uint8_t FlagOnRow(int row) { return SettingByte(kFlags[row - 1]->vl3, &Config); }

void WriteFlagValue(int row) {
  con::SetForeground(kBlack);
  con::SetBackground(kLightGrey);
  con::MoveCursor(25, row + 1);
  con::Write(FlagOnRow(row) != 0 ? "YES" : "No ");
}

}  // namespace

void FlagsScreen() {
  DrawMenuBox(10, kFlagLabels);
  for (int row = 1; row <= 10; ++row) WriteFlagValue(row);
  con::SetForeground(kLightGrey);
  con::SetBackground(kBlue);
  WriteBar(2, 2, kFlagLabels[0]);
  MenuBar bar({.count = 10,
               .first_row = 2,
               .plain_fg = kBlue,
               .plain_bg = kLightGrey,
               .lit_fg = kWhite,
               .lit_bg = kBlue},
              kFlagLabels);
  int key;
  do {
    ParkCursor();
    key = ReadMenuKey();
    bar.Step(key);
    if (key == kKeyEnter) {
      const int row = bar.selected();
      SetSettingByte(kFlags[row - 1]->vl3, &Config, FlagOnRow(row) == 1 ? 0 : 1);
      WriteFlagValue(row);
    }
    bar.Show();
  } while (key != kKeyEsc);
}

}  // namespace config
