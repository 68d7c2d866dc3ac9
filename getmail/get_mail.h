// The get-mail command, shared by VL3 (GETMAIL) and GETVL3.
#pragma once
#include <cstdint>
#include <string>

namespace getmail {

// The settings the get-mail code reads: from VL3's block in VL3, from the
// companion block in GETVL3.
struct Settings {
  std::string OutputPath;
  std::string MailFile;
  std::string NoMailFile;
  std::string LinkFile;
  uint8_t PauseAfterDisplay = 1;
  uint8_t ShowMsgText = 0;
  uint8_t ActivateLog = 0;
  uint8_t OutputFormat = 4;
  uint8_t NameColour = 138;
  uint8_t AreaNoColour = 143;
  uint8_t MessageNoColour = 142;
  uint8_t DescriptionColour = 143;
  uint8_t PunctuationColour = 139;
  uint8_t HeaderColour = 139;
  uint8_t TextColour = 131;
};

// The get-mail entry: reads the command line; install_hand_off runs for
// the task parameter INSTALL (VL3: the editor with saving; GETVL3: the
// companion install), after which the program ends with exit code 0.
void GetMailEntry(const Settings& settings, void (*install_hand_off)());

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
