// SPDX-License-Identifier: MIT
#include "config/config_block.h"
#include "indexer/error_sites.h"
#include "indexer/index_files.h"
#include "indexer/indexer.h"
#include "indexer/load_area_table.h"
#include "indexer/load_user_table.h"
#include "indexer/scan_area.h"
#include "indexer/tables.h"
#include "indexer/writer_lock.h"
#include "log/activity_log.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"
#include "shell/shell.h"

namespace indexer {

void InitIndexer() {
  StartDir = dos::GetCurrentDir();
  shell::AbortMessage.clear();
  ResetTables();
}

void ShowHeading(const char* word) {
  shell::WriteAt(63, 8, con::kYellow, word);
  con::SetForeground(con::kWhite);
  con::SetWindow(1, 4, 60, 25);
}

void RunCompile() {
  shell::RunMode = actlog::kModeCompile;
  ShowHeading("COMPILING");
  // Held to the end of the run: a COMPILE and an UPDATE never interleave.
  const IndexWriterLock lock;
  // Before the scan, which may take long: a pair left between its renames
  // would have callers wait on it and find it damaged meanwhile.
  FinishPendingRename();
  // The scan's workers start while the user and area files are read.
  EarlyReadAhead early({});
  LoadUserTable();
  MailCount = 1;
  LoadAreaTable();
  ScanAreas(&early);
  rt::Strict(dos::ChangeDir(StartDir), sites::kCompileBackToStart);
  WriteIndexFiles();
}

}  // namespace indexer
