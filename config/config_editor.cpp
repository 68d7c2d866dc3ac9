// SPDX-License-Identifier: MIT
#include "config/config_editor.h"

#include <string>

#include "config/config_block.h"
#include "config/editor_screens.h"
#include "config/menu_bar.h"
#include "config/path_entry.h"
#include "config/save_config.h"
#include "config/settings.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"

namespace config {

namespace {

using enum con::PcColour;

// Entries 1 to 6 are the path settings, each on its menu row; the rest
// open the format prompt and the three screens.
constexpr MenuLabels MakeMenuLabels() {
  MenuLabels labels = {"",
                       "",
                       "",
                       "",
                       "",
                       "",
                       "Change Output Format",
                       "Alter System Flags",
                       "Select Colours",
                       "Add Scan areas"};
  for (const Setting& s : kSettings)
    if (s.kind == SettingKind::kPath) labels[s.editor_row - 1] = s.label;
  return labels;
}
constexpr MenuLabels kMenuLabels = MakeMenuLabels();

constexpr int kPathEntries = 6;
const Setting& PathOnEntry(int entry) {
  static constexpr const Setting* kPaths[kPathEntries] = {
      &OnEditorRow(SettingKind::kPath, 1), &OnEditorRow(SettingKind::kPath, 2),
      &OnEditorRow(SettingKind::kPath, 3), &OnEditorRow(SettingKind::kPath, 4),
      &OnEditorRow(SettingKind::kPath, 5), &OnEditorRow(SettingKind::kPath, 6),
  };
  return *kPaths[entry - 1];
}

constexpr const Setting& kFormat = OnEditorRow(SettingKind::kFormat, 7);

void SetBox() { con::SetWindow(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom); }

void WriteKeyHelp() {
  con::SetWindow(1, 25, 80, 25);
  con::SetBackground(kLightGrey);
  con::SetForeground(kBlue);
  con::ClearWindow();
  con::MoveCursor(12, 1);
  con::SetForeground(kBlack);
  con::Write("\x18 \x19");
  con::SetForeground(kBrown);
  con::Write(" to move bar      ");
  con::SetForeground(kBlack);
  con::Write("\x11\xD9 ");
  con::SetForeground(kBrown);
  con::Write("to select      ");
  con::SetForeground(kBlack);
  con::Write("ESC");
  con::SetForeground(kBrown);
  con::Write(" To QUIT/SAVE");
}

// The red box below the menu, with the selected entry's text; a number
// outside the menu leaves it empty.  Ends with the menu box as window.
void DrawInformationBox(int entry) {
  con::SetWindow(20, 18, 60, 20);
  con::SetForeground(kWhite);
  con::SetBackground(kRed);
  con::ClearWindow();
  con::SetWindow(21, 19, 59, 19);
  if (entry >= 1 && entry <= kPathEntries) {
    con::MoveCursor(10, 1);
    con::Write(SettingText(PathOnEntry(entry).vl3, &Config));
  } else if (entry == kFormat.editor_row) {
    con::MoveCursor(4, 1);
    con::Write(kFormat.label);
    con::Write(" - ");
    con::WriteInt(SettingByte(kFormat.vl3, &Config));
  } else if (entry == 8) {
    con::MoveCursor(10, 1);
    con::Write("Modify user options");
  } else if (entry == 9) {
    con::MoveCursor(5, 1);
    con::Write("Change the output colours");
  } else if (entry == 10) {
    con::MoveCursor(5, 1);
    con::Write("Alter - ADD/DELETE Areas to scan");
  }
  SetBox();
}

void EnterPath(const Setting& path) {
  con::SetWindow(4, 18, 75, 20);
  con::SetForeground(kWhite);
  con::SetBackground(kBlue);
  con::ClearWindow();
  con::SetWindow(5, 19, 74, 19);
  con::MoveCursor(1, 1);
  con::ClearToLineEnd();
  con::Write(path.prompt);
  con::Write(" - ");
  const std::string old = SettingText(path.vl3, &Config);
  const std::string typed = con::ReadLine(255);
  con::SetForeground(kBlack);
  con::SetWindow(4, 18, 75, 20);
  // A slip of the finger (fewer than 2 characters) keeps the old value,
  // which is stored the same way as a typed one.
  SetSettingText(path.vl3, &Config, StoredPath(typed.size() < 2 ? old : typed));
  con::SetBackground(kBlack);
  con::ClearWindow();
}

void EnterOutputFormat() {
  con::SetWindow(20, 18, 60, 20);
  con::SetForeground(kWhite);
  con::SetBackground(kRed);
  con::ClearWindow();
  con::SetWindow(21, 19, 59, 19);
  con::MoveCursor(10, 1);
  con::Write("New Format (1-4) : ");
  int key;
  for (;;) {
    key = con::GetKey();
    bool digit = key >= '1' && key <= '4';
    if (!digit) Beep();
    if (digit || key == kKeyEsc) break;
  }
  if (key != kKeyEsc) SetSettingByte(kFormat.vl3, &Config, static_cast<uint8_t>(key - '0'));
}

void MainMenu() {
  WriteKeyHelp();
  DrawMenuBox(10, kMenuLabels);
  con::SetForeground(kWhite);
  con::SetBackground(kBlue);
  WriteBar(2, 2, kMenuLabels[0]);
  MenuBar bar({.count = 10,
               .first_row = 2,
               .plain_fg = kBlue,
               .plain_bg = kLightGrey,
               .lit_fg = kWhite,
               .lit_bg = kBlue,
               .fill_width = 24,
               .fill_max = 20},
              kMenuLabels);
  int key;
  do {
    DrawInformationBox(bar.selected());
    ParkCursor();
    key = ReadMenuKey();
    bar.Step(key);
    if (key == kKeyEnter) {
      const int selected = bar.selected();
      if (selected >= 1 && selected <= kPathEntries) {
        EnterPath(PathOnEntry(selected));
      } else if (selected == kFormat.editor_row) {
        EnterOutputFormat();
        // An Esc that left the prompt must not leave the menu too.
        key = ' ';
      } else if (selected == 8) {
        FlagsScreen();
        DrawMenuBox(10, kMenuLabels);
      } else if (selected == 9) {
        con::SetWindow(1, 2, 80, 25);
        con::SetBackground(kBlack);
        con::ClearWindow();
        ColourScreen();
        DrawMenuBox(10, kMenuLabels);
      } else if (selected == 10) {
        AreaListScreen();
      }
    }
    // Drawn before the wrap: one step past either end shows an empty box,
    // which the next pass replaces before the key is read.  The old bar
    // is covered with its own fill, so no white cell is left.
    DrawInformationBox(bar.selected());
    bar.Show();
  } while (key != kKeyEsc);
}

}  // namespace

void DrawMenuBox(int count, const MenuLabels& labels) {
  con::SetWindow(1, 2, 80, 24);
  con::SetBackground(kBlack);
  con::ClearWindow();
  SetBox();
  con::SetBackground(kLightGrey);
  con::SetForeground(kBlue);
  con::ClearWindow();
  for (int n = 1; n <= count && n <= 10; ++n) {
    con::MoveCursor(3, n + 1);
    con::Write(labels[n - 1]);
  }
}

void Beep() {
  con::StartTone(455);
  con::Pause(34);
  con::StopTone();
}

// Before every menu key: the cursor rests on the box's corner, out of the
// way of the labels and the bar.
void ParkCursor() {
  con::SetForeground(kLightGrey);
  con::SetBackground(kLightGrey);
  con::SetWindow(kBoxLeft, kBoxTop, kBoxLeft, kBoxTop);
  con::ClearWindow();
  SetBox();
}

int ReadMenuKey() {
  int key = con::GetKey();
  if (key == 0) key = con::GetKey();
  return key;
}

void WriteBar(int column, int row, std::string_view text, std::string_view fill) {
  con::MoveCursor(column, row);
  con::WriteChar(' ');
  con::Write(text);
  con::WriteChar(' ');
  con::Write(fill);
}

void RunConfigEditor() {
  const uint8_t attr = con::TextAttr();
  con::SetWindow(1, 1, 80, 25);
  con::SetBackground(kBlack);
  con::ClearWindow();
  con::SetForeground(kBlue);
  con::SetBackground(kLightGrey);
  con::SetWindow(1, 1, 80, 1);
  con::ClearWindow();
  con::MoveCursor(28, 1);
  con::Write("VELLOTAR V3 Configuration");

  MainMenu();

  con::SetWindow(20, 18, 60, 21);
  con::SetForeground(kWhite);
  con::SetBackground(kRed);
  con::ClearWindow();
  con::SetWindow(26, 19, 59, 20);
  con::Write("Press ENTER to Update EXE file");
  con::MoveCursor(7, 2);
  con::Write("or ESC to exit");
  int key;
  do key = con::GetKey();
  while (key != kKeyEnter && key != kKeyEsc);
  if (key == kKeyEnter) SaveSequence();

  con::SetTextAttr(attr);
  con::SetWindow(1, 1, 80, 25);
  con::ClearWindow();
}

}  // namespace config
