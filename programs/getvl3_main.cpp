// GETVL3: the mail-waiting report for the board's logon path.  Its only
// word is the task number, or INSTALL.
#include "config/companion_config.h"
#include "config/save_config.h"
#include "getmail/get_mail.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/failure_note.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "programs/get_mail_settings.h"

namespace {

void Body() {
  con::Init(con::Mode::kStream);
  dos::SetFailureCommand(dos::AsciiUpper(dos::Arg(1)) == "INSTALL" ? "INSTALL" : "GETMAIL");
  getmail::GetMailEntry([] { return programs::GetMailSettingsFrom(config::Companion); },
                        config::InstallCompanionConfig);
  rt::EndProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
  dos::SetCommandLine(argc, argv);
  dos::StartDriveMappings();
  return rt::RunProgram(Body);
}
