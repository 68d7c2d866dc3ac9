// SPDX-License-Identifier: MIT
#include "config/companion_config.h"
#include "config/error_sites.h"
#include "config/save_config.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace config {

// The record is taken as it lies: a damaged length byte above 40 stays in
// the block but is clamped by every reader of the text.
void InstallCompanionConfig() {
  dos::File file;
  // No data file (VL3's editor was left without saving): nothing to do.
  if (file.OpenReadWrite("Getvl3.dat") != 0) rt::EndProgram(0);
  CompanionConfig record;
  rt::Strict(file.ReadExact(&record, sizeof record), sites::kInstallRead);
  Companion = record;
  rt::Strict(file.Close(), sites::kInstallClose);
  rt::Strict(dos::DeleteFile("Getvl3.dat"), sites::kInstallDelete);
  if (WriteConfigToExe(&Companion, sizeof Companion) != 0)
    con::WriteLine("Error writing to executable file");
  else
    con::WriteLine("GETVL3.EXE installed succesfully");
}

}  // namespace config
