#include <cstdint>

#include "config/config_block.h"
#include "config/config_editor.h"
#include "config/editor_screens.h"
#include "platform/console.h"

namespace config {

namespace {

enum : int { kBlack = 0, kBlue = 1, kLightGrey = 7, kWhite = 15 };

constexpr MenuLabels kFlagLabels = {
    "Check RCVD mail     ", "Check Privilege     ", "Pause after Display ",
    "Direct Screen Write ", "Rescan during Update", "Show Msg Text       ",
    "Include Areas       ", "Exclude Areas       ", "Enable ToALL Users  ",
    "Activate Log        ",
};

// Screen order, which is not the order of the fields in the block.
constexpr uint8_t ConfigBlock::*kFlags[10] = {
    &ConfigBlock::CheckRcvdMail,  &ConfigBlock::CheckPrivilege, &ConfigBlock::PauseAfterDisplay,
    &ConfigBlock::DirectScreenWrite, &ConfigBlock::RescanOnUpdate, &ConfigBlock::ShowMsgText,
    &ConfigBlock::IncludeAreas,   &ConfigBlock::ExcludeAreas,   &ConfigBlock::EnableToAll,
    &ConfigBlock::ActivateLog,
};

void WriteFlagValue(int row) {
  con::SetForeground(kBlack);
  con::SetBackground(kLightGrey);
  con::MoveCursor(25, row + 1);
  con::Write(Config.*kFlags[row - 1] != 0 ? "YES" : "No ");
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
      uint8_t& flag = Config.*kFlags[selected - 1];
      flag = flag == 1 ? 0 : 1;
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
