// SPDX-License-Identifier: MIT
// VL3: COMPILE, UPDATE, GETMAIL, INSTALL and INSTALLB.
#include "config/config_block.h"
#include "config/config_editor.h"
#include "getmail/get_mail.h"
#include "getmail/settings_from_block.h"
#include "indexer/indexer.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/dos/system.h"
#include "platform/terminal/console.h"
#include "programs/checked_end.h"
#include "programs/help_version.h"
#include "shell/shell.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vl3 COMMAND [TaskNo]\n"
    "  Compile   Creates Message base indexes\n"
    "  Update    Refreshes Message base Indexes\n"
    "  Getmail   Get Current Mail waiting\n"
    "  Install   Configure VELLOTAR options\n"
    "  InstallB  Configure Vellotar options. Use BIOS\n"
    "TaskNo is the board line: Update refreshes the mail that its last caller\n"
    "read, Getmail writes the mail list for its caller.\n"
    "The drive letters of the settings are the directories named by VL3_DRIVE_C,\n"
    "VL3_DRIVE_D, ...  --version prints the version.\n";

void GetMail() {
  // INSTALL as the task word runs the editor with its saving step; the
  // companion is not started on this path.
  getmail::GetMailEntry([] { return getmail::GetMailSettingsFrom(config::Config); },
                        config::RunConfigEditor, true);
}

void Body() {
  con::Init(con::Mode::kScreen);
  shell::Commands commands;
  commands.init_indexer = indexer::InitIndexer;
  commands.compile = indexer::RunCompile;
  commands.update = indexer::RunUpdate;
  commands.get_mail = GetMail;
  commands.config_editor = config::RunConfigEditor;
  shell::MainSequence(commands);
}

// Output that did not reach standard output is a disk write error (101),
// as for any other write; an Abort keeps its 0 and only says it.
constexpr int kLostOutput = 101;

}  // namespace

int main(int argc, char** argv) {
  if (programs::AnswerHelpOrVersion(argc, argv, "vl3", kUsage))
    return programs::CheckedEnd("vl3", 0, kLostOutput);
  dos::SetCommandLine(argc, argv);
  dos::StartDriveMappings();
  // Under VL3_STRICT_EXIT=1 an abort, or GETMAIL's missing or damaged
  // files, fail the process.
  const int code = rt::StrictExit(rt::RunProgram(Body));
  return programs::CheckedEnd(dos::FailurePrefix(), code, kLostOutput,
                              !shell::AbortMessage.empty());
}
