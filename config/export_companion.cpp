// SPDX-License-Identifier: MIT
#include "config/companion_config.h"
#include "config/config_block.h"
#include "config/error_sites.h"
#include "config/save_config.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace config {

void ExportCompanionConfig() {
  CompanionConfig record = CompanionFrom(Config);
  dos::File file;
  rt::Strict(file.Create(kCompanionDataFile), sites::kExportCreate);
  rt::Strict(file.Write(&record, sizeof record), sites::kExportWrite);
  rt::Strict(file.Close(), sites::kExportClose);
}

// Runs in the closing prompt's text area, white on red.
void SaveSequence() {
  con::ClearWindow();
  con::Write("Updating VList Exec File");
  con::SetForeground(con::kWhite);
  con::SetBackground(con::kBlack);
  ExportCompanionConfig();
  con::SetWindow(1, 1, 80, 25);
  con::ClearWindow();
  // The wording names VL3.EXE whatever the program file is called.
  if (WriteConfigToExe(&Config, sizeof Config) != 0)
    con::WriteLine("Error writing to executable file");
  else
    con::WriteLine("VL3.EXE updated succesfully");
}

}  // namespace config
