// SPDX-License-Identifier: MIT
// The get-mail code's exit handler, shared by both programs.
#pragma once
#include <string>

namespace actlog {

// The get-mail message for the end of the run (at most 255 characters).
extern std::string ExitMessage;
// ActivateLog of the running program's get-mail settings.
extern bool GetMailLogActive;
// What the entry says beside the ending (a display file left as an
// earlier caller had it); not shown on the screen.  Emptied with
// ExitMessage.
extern std::string ExitLogNote;

// Logs the end of a GetMail run when logging is on, then prints
// ExitMessage and a line end (a line that cannot be written is a
// run-time error).  It does not hand on: no earlier handler runs after it.
void GetMailExitHandler();

}  // namespace actlog
