// SPDX-License-Identifier: MIT
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_block.h"
#include "config/config_editor.h"
#include "config/editor_screens.h"
#include "config/entry_number.h"
#include "config/menu_bar.h"
#include "config/settings.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"

namespace config {

namespace {

using enum con::PcColour;

// Row n of the list is the colour whose editor row is n.
constexpr const Setting* kEntries[7] = {
    &OnEditorRow(SettingKind::kColour, 1), &OnEditorRow(SettingKind::kColour, 2),
    &OnEditorRow(SettingKind::kColour, 3), &OnEditorRow(SettingKind::kColour, 4),
    &OnEditorRow(SettingKind::kColour, 5), &OnEditorRow(SettingKind::kColour, 6),
    &OnEditorRow(SettingKind::kColour, 7),
};

constexpr MenuLabels MakeLabels() {
  MenuLabels labels{};
  for (int row = 1; row <= 7; ++row) labels[row - 1] = kEntries[row - 1]->label;
  return labels;
}
constexpr MenuLabels kLabels = MakeLabels();

void SetListWindow() { con::SetWindow(3, 4, 17, 11); }

void DrawPalette() {
  con::SetWindow(68, 6, 80, 23);
  con::SetBackground(kBlue);
  con::ClearWindow();

  con::SetWindow(1, 1, 80, 25);
  con::SetForeground(kYellow);
  con::SetBackground(kBlack);
  con::MoveCursor(49, 14);
  con::Write(std::string(19, '\xC4'));
  con::SetForeground(kWhite);
  con::MoveCursor(50, 15);
  con::Write("Foreground Only");
  con::MoveCursor(50, 13);
  con::Write("Fore/Back ground");

  con::SetBackground(kBlue);
  for (int i = 0; i <= 15; ++i) {
    con::SetForeground(i);
    // Blue blocks would not show on the blue panel.
    if (i == kBlue) con::SetBackground(kLightGrey);
    con::MoveCursor(70, i + 7);
    con::WriteInt(128 + i, 2);
    con::WriteChar(' ');
    con::Write("\xDB\xDB");
    if (i <= 7) {
      con::MoveCursor(77, i + 7);
      con::WriteInt(16 * i);
    }
    con::SetBackground(kBlue);
  }
}

void WritePiece(uint8_t ConfigBlock::*field, std::string_view text) {
  con::SetTextAttr(static_cast<uint8_t>(Config.*field - 128));
  con::Write(text);
}

void DrawPreview() {
  con::SetWindow(23, 4, 63, 9);
  con::SetBackground(kBlack);
  con::ClearWindow();
  con::SetWindow(24, 5, 62, 8);
  con::MoveCursor(1, 1);
  WritePiece(&ConfigBlock::HeaderColour, "Name");
  WritePiece(&ConfigBlock::PunctuationColour, " : ");
  WritePiece(&ConfigBlock::NameColour, "Sample User");
  con::MoveCursor(1, 3);
  WritePiece(&ConfigBlock::HeaderColour, "Area ");
  WritePiece(&ConfigBlock::AreaNoColour, "#1");
  WritePiece(&ConfigBlock::PunctuationColour, " - ");
  WritePiece(&ConfigBlock::DescriptionColour, "\"Sample DIR.BBS description\"");
  con::MoveCursor(1, 4);
  WritePiece(&ConfigBlock::HeaderColour, "Message(s)");
  WritePiece(&ConfigBlock::PunctuationColour, " - ");
  WritePiece(&ConfigBlock::MessageNoColour, "12");
  WritePiece(&ConfigBlock::PunctuationColour, ",");
  WritePiece(&ConfigBlock::MessageNoColour, "123");
}

// There is no way out without a valid colour: Esc in the line input only
// clears the line.
void EnterColour(const Setting& colour) {
  con::SetWindow(5, 16, 48, 21);
  con::SetBackground(kRed);
  con::ClearWindow();
  con::SetWindow(6, 17, 47, 20);
  con::WriteLine("To calculate any colour Add the Colour of");
  con::WriteLine("the background desired  to the foreground");
  con::SetForeground(kLightCyan);
  con::WriteLine("eg. Cyan Lettering on a Red background ");

  con::SetWindow(15, 23, 36, 23);
  con::SetForeground(kBlue);
  con::SetBackground(kLightGrey);
  con::ClearWindow();
  long value = 0;
  for (;;) {
    // Blue the first time; the black set after an entry marks a retry.
    con::MoveCursor(2, 1);
    con::ClearToLineEnd();
    con::Write("Colour - ");
    con::SetForeground(kBlue);
    const std::string entry = con::ReadLine(4);
    con::SetForeground(kBlack);
    if (ConvertEntryNumber(entry, &value) && value >= 128 && value <= 255) break;
    Beep();
  }
  SetSettingByte(colour.vl3, &Config, static_cast<uint8_t>(value));
}

}  // namespace

void ColourScreen() {
  DrawPalette();

  con::SetWindow(3, 3, 18, 11);
  con::SetBackground(kCyan);
  con::ClearWindow();
  SetListWindow();
  con::SetForeground(kWhite);
  for (int row = 1; row <= 7; ++row) {
    con::MoveCursor(3, row);
    con::Write(kEntries[row - 1]->label);
  }

  MenuBar bar({.count = 7,
               .first_row = 1,
               .plain_fg = kWhite,
               .plain_bg = kCyan,
               .lit_fg = kYellow,
               .lit_bg = kBlue,
               .fill_width = 12,
               .fill_max = 10},
              kLabels);
  int key;
  do {
    DrawPreview();
    SetListWindow();
    con::SetForeground(kYellow);
    con::SetBackground(kBlue);
    WriteBar(2, bar.selected(), kLabels[bar.selected() - 1]);
    con::SetBackground(kCyan);

    key = ReadMenuKey();
    bar.Step(key);
    if (key == kKeyEnter) EnterColour(*kEntries[bar.selected() - 1]);

    SetListWindow();
    bar.Show();
  } while (key != kKeyEsc);
}

}  // namespace config
