// SPDX-License-Identifier: MIT
#include <cstdint>
#include <string>

#include "config/config_block.h"
#include "config/config_editor.h"
#include "config/editor_screens.h"
#include "config/entry_number.h"
#include "config/settings.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"

namespace config {

namespace {

using enum con::PcColour;

// The prompt on row 23 and the typed area number, 0 when it is none.  An
// entry longer than the two characters an area number takes is refused
// as a whole rather than cut, so that 100 is not taken for 10.
int AskAreaNumber() {
  con::ClearWindow();
  con::Write(" Area # : ");
  const std::string entry = con::ReadLine();
  long n = 0;
  if (entry.size() > 2 || !ConvertEntryNumber(entry, &n) || n < 1 || n > 99) return 0;
  return static_cast<int>(n);
}

// The slots are worked on in place; the length byte stays 20.
uint8_t& Slot(int i) { return reinterpret_cast<uint8_t&>(Config.AreaList.chars[i]); }

}  // namespace

void AreaListScreen() {
  int key;
  do {
    con::SetWindow(15, 18, 65, 21);
    con::SetBackground(kLightGrey);
    con::ClearWindow();
    con::SetForeground(kBlue);
    con::MoveCursor(12, 1);
    con::Write(SettingNamed("AreaList").label);
    con::SetForeground(kBlack);
    con::SetWindow(16, 19, 64, 19);
    con::Write(" -: ");
    for (int i = 0; i < 20; ++i) {
      if (Slot(i) == 0) continue;
      con::WriteInt(Slot(i));
      con::WriteChar(' ');
    }

    con::SetWindow(27, 23, 46, 23);
    con::ClearWindow();
    con::Write("   (+) (-) or ESC");

    key = con::GetKey();
    if (key == '+') {
      if (int n = AskAreaNumber(); n != 0) {
        for (int i = 0; i < 20; ++i) {
          if (Slot(i) == 0) {
            Slot(i) = static_cast<uint8_t>(n);
            break;
          }
        }
      }
    } else if (key == '-') {
      if (int n = AskAreaNumber(); n != 0) {
        for (int i = 0; i < 20; ++i)
          if (Slot(i) == n) Slot(i) = 0;
      }
    }
  } while (key != kKeyEsc);

  con::SetWindow(15, 18, 65, 21);
  con::SetBackground(kBlack);
  con::ClearWindow();
  con::SetWindow(27, 23, 46, 23);
  con::SetBackground(kBlack);
  con::ClearWindow();
}

}  // namespace config
