// GETVL3: the mail-waiting report for the board's logon path.  Its only
// word is the task number, or INSTALL.
#include "config/companion_config.h"
#include "config/save_config.h"
#include "getmail/get_mail.h"
#include "getmail/settings_from_block.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/failure_note.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "programs/help_version.h"

namespace {

constexpr std::string_view kUsage =
    "usage: getvl3 [TaskNo]\n"
    "       getvl3 Install\n"
    "Writes the mail list (vlist<n>.bbs) and the message texts (msgbase<n>.bbs)\n"
    "for the caller of board line n, named by LASTUSE<n>.BBS in the current\n"
    "directory; no TaskNo is the single line (LASTUSER.BBS, vlist.bbs).\n"
    "Install takes the settings that vl3 INSTALL left in GETVL3.DAT.\n"
    "--version prints the version.\n";

void Body() {
  con::Init(con::Mode::kStream);
  dos::SetFailureCommand(dos::AsciiUpper(dos::Arg(1)) == "INSTALL" ? "INSTALL" : "GETMAIL");
  getmail::GetMailEntry([] { return getmail::GetMailSettingsFrom(config::Companion); },
                        config::InstallCompanionConfig);
  rt::EndProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (programs::AnswerHelpOrVersion(argc, argv, "getvl3", kUsage)) return 0;
  dos::SetCommandLine(argc, argv);
  dos::StartDriveMappings();
  return rt::RunProgram(Body);
}
