#include <cstdint>

#include "config/config_block.h"
#include "config/config_editor.h"
#include "config/editor_screens.h"
#include "config/settings.h"
#include "platform/console.h"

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
  int selected = 1;
  int key;
  do {
    ParkCursor();
    key = ReadMenuKey();
    const int previous = selected;
    if (key == kKeyDown) {
      ++selected;
    } else if (key == kKeyUp) {
      --selected;
    } else if (key == kKeyEnter) {
      SetSettingByte(kFlags[selected - 1]->vl3, &Config, FlagOnRow(selected) == 1 ? 0 : 1);
      WriteFlagValue(selected);
    }
    if (selected > 10) selected = 1;
    if (selected < 1) selected = 10;
    con::SetForeground(kBlue);
    con::SetBackground(kLightGrey);
    WriteBar(2, previous + 1, kFlagLabels[previous - 1]);
    con::SetForeground(kWhite);
    con::SetBackground(kBlue);
    WriteBar(2, selected + 1, kFlagLabels[selected - 1]);
  } while (key != kKeyEsc);
}

}  // namespace config
