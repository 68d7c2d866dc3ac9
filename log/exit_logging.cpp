// SPDX-License-Identifier: MIT
#include "log/exit_logging.h"

#include "log/activity_log.h"
#include "log/error_sites.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace actlog {

std::string ExitMessage;
bool GetMailLogActive = false;
std::string ExitLogNote;

void GetMailExitHandler() {
  // Deliberately does not re-register the handler it replaced: in a
  // GETMAIL run of VL3 the shell's handler must not log a second entry.
  if (GetMailLogActive)
    WriteLogEntry(kModeGetMail, rt::ExitCode, rt::ErrorAddress, ExitMessage, ExitLogNote);
  con::WriteLine(ExitMessage);
  // GETVL3's line goes to standard output, which can fail (a full disk
  // behind a redirection): that ends the run as any failed write does.
  // A run that already ends with a code of its own (99, an earlier
  // run-time error) keeps it, and the failure is only said.
  const uint16_t rc = con::FlushStream();
  if (rc != 0 && rt::ExitCode != 0) {
    dos::WriteFailureLine(rc, "cannot write standard output");
    return;
  }
  rt::Strict(rc, sites::kStandardOutput);
}

}  // namespace actlog
