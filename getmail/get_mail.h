// SPDX-License-Identifier: MIT
// The get-mail command, shared by VL3 (GETMAIL) and GETVL3.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace getmail {

// The settings the get-mail code reads: from VL3's block in VL3, from the
// companion block in GETVL3 (getmail/settings_from_block.h fills them from
// the settings list).  A fresh one holds GETVL3's shipped bytes and no
// paths.
consteval uint8_t Shipped(std::string_view name) { return config::SettingNamed(name).getvl3.byte; }

struct Settings {
  std::string OutputPath;
  std::string MailFile;
  std::string NoMailFile;
  std::string LinkFile;
  uint8_t PauseAfterDisplay = Shipped("PauseAfterDisplay");
  uint8_t ShowMsgText = Shipped("ShowMsgText");
  uint8_t ActivateLog = Shipped("ActivateLog");
  uint8_t OutputFormat = Shipped("OutputFormat");
  uint8_t NameColour = Shipped("NameColour");
  uint8_t AreaNoColour = Shipped("AreaNoColour");
  uint8_t MessageNoColour = Shipped("MessageNoColour");
  uint8_t DescriptionColour = Shipped("DescriptionColour");
  uint8_t PunctuationColour = Shipped("PunctuationColour");
  uint8_t HeaderColour = Shipped("HeaderColour");
  uint8_t TextColour = Shipped("TextColour");
};

// The get-mail settings as the running program's block holds them now.
using SettingsSource = Settings (*)();

// The get-mail entry: reads the command line; install_hand_off runs for
// the task parameter INSTALL (VL3: the editor with saving; GETVL3: the
// companion install), after which the program ends with exit code 0.
// The hand-off may change the block (the companion install copies a whole
// record over it), so the settings are taken again after it.
// after_command_word: the first word of the command line is the program's
// command word (vl3 GETMAIL), not a task word.
void GetMailEntry(SettingsSource settings, void (*install_hand_off)(),
                  bool after_command_word = false);

// The get-mail exit handler.  When a report run ends without a fresh
// report (a failure ending, a damaged index, a run-time error or Ctrl-Break
// on the way), it first empties this task's display files where they
// exist, so the board never shows a caller the list and texts of the one
// before.  Then the log entry and the exit message; it does not hand on.
void ReportExitHandler();

// The directory that was current when the flow began (kept whole), and
// whether the run still owes a fresh report (for tests).
const std::string& SavedDirectory();
bool ReportPending();

}  // namespace getmail
