// SPDX-License-Identifier: MIT
#include "indexer/load_area_table.h"

#include <string>

#include "config/config_block.h"
#include "indexer/error_sites.h"
#include "indexer/opus_files.h"
#include "indexer/tables.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"

namespace indexer {

namespace {

// An area file that is no plain file (a FIFO, a device, a directory) is
// passed over by the listing, as DOS passes over a directory: its area and
// all its mail would vanish from every list without a word.
void SayPassedOverAreaFiles() {
  std::string dir = config::Config.SystemPath.Get();
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  for (const dos::PassedOverEntry& e : dos::FindPassedOverEntries("SYSTEM*.BBS")) {
    dos::NoteFailure("open", dir + e.name, e.name, dos::kAccessDenied,
                     "not a plain file (" + e.kind + ")");
    const int area = AreaNumberFromName(e.name);
    dos::SayHandledFailure(area == 0 ? std::string("it is left out")
                           : AreaTable[area].MsgPath.empty()
                               ? "area " + std::to_string(area) + " and its mail are left out"
                               : "it is left out (area " + std::to_string(area) +
                                     " comes from another file)");
  }
}

}  // namespace

void LoadAreaTable() {
  rt::Strict(dos::ChangeDir(config::Config.SystemPath.Get()), sites::kEnterSystemPath);

  dos::SearchRec rec;
  uint16_t rc = dos::FindFirstEntry("SYSTEM*.BBS", 0, &rec);
  for (; rc == 0; rc = dos::FindNextEntry(&rec)) {
    OpusAreaRecord area;
    dos::File file;
    rt::Strict(file.OpenRead(rec.name), sites::kAreaFileOpen);
    rt::Strict(file.ReadExact(&area, sizeof area), sites::kAreaFileRead);
    rt::Strict(file.Close(), sites::kAreaFileClose);

    // SYSTEM.BBS and names without a number land in slot 0, which is
    // never scanned; a later file with the same number wins.
    AreaSlot& slot = AreaTable[AreaNumberFromName(rec.name)];
    slot.MsgPath = area.MsgPath[0] == 0 ? std::string() : AreaMsgPath(area);
    slot.AreaLevel = AreaLevelCode(area.Privilege);
  }
  if (rc != dos::kNoMoreFiles) rt::RunError(rc, sites::kAreaFileSearch);
  SayPassedOverAreaFiles();
}

}  // namespace indexer
