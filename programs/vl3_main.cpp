// VL3: COMPILE, UPDATE, GETMAIL, INSTALL and INSTALLB.
#include "config/config_block.h"
#include "config/config_editor.h"
#include "getmail/get_mail.h"
#include "indexer/indexer.h"
#include "platform/console.h"
#include "platform/failure_note.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "programs/get_mail_settings.h"
#include "shell/shell.h"

namespace {

void GetMail() {
  // INSTALL as the task word runs the editor with its saving step; the
  // companion is not started on this path.
  getmail::GetMailEntry([] { return programs::GetMailSettingsFrom(config::Config); },
                        config::RunConfigEditor);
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

}  // namespace

int main(int argc, char** argv) {
  dos::SetCommandLine(argc, argv);
  dos::StartDriveMappings();
  return rt::RunProgram(Body);
}
