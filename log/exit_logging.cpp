#include "log/exit_logging.h"

#include "log/activity_log.h"
#include "log/error_sites.h"
#include "platform/console.h"
#include "platform/runtime.h"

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
  rt::Strict(con::FlushStream(), sites::kStandardOutput);
}

}  // namespace actlog
