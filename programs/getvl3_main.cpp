// SPDX-License-Identifier: MIT
// GETVL3: the mail-waiting report for the board's logon path.  Its only
// word is the task number, or INSTALL.
#include "config/companion_config.h"
#include "config/save_config.h"
#include "getmail/get_mail.h"
#include "getmail/settings_from_block.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/dos/std_output.h"
#include "platform/dos/system.h"
#include "platform/terminal/console.h"
#include "programs/checked_end.h"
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

// As vl3: output that did not reach standard output is a disk write error.
constexpr int kLostOutput = 101;

// A word that starts with a dash is an option, and getvl3 knows only
// --help and --version: "getvl3 --bogus" must not look for the last-caller
// file of line "-".  Task words are digits and letters.
bool RefuseOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.empty() || word[0] != '-') continue;
    std::string shown(word);
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    con::WriteStandardError("getvl3: unknown option " + shown + "\n" + std::string(kUsage));
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (programs::AnswerHelpOrVersion(argc, argv, "getvl3", kUsage))
    return programs::CheckedEnd("getvl3", 0, kLostOutput);
  if (RefuseOption(argc, argv)) return programs::CheckedEnd("getvl3", 2, 2);
  dos::SetCommandLine(argc, argv);
  dos::StartDriveMappings();
  // Under VL3_STRICT_EXIT=1 a missing or damaged file fails the process.
  const int code = rt::StrictExit(rt::RunProgram(Body));
  return programs::CheckedEnd(dos::FailurePrefix(), code, kLostOutput);
}
