// SPDX-License-Identifier: MIT
#include "indexer/update.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_block.h"
#include "indexer/error_sites.h"
#include "indexer/index_files.h"
#include "indexer/indexer.h"
#include "indexer/load_area_table.h"
#include "indexer/load_user_table.h"
#include "indexer/opus_files.h"
#include "indexer/scan_area.h"
#include "indexer/tables.h"
#include "indexer/writer_lock.h"
#include "log/activity_log.h"
#include "platform/bulk_read/read_ahead.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/dos/system.h"
#include "platform/terminal/console.h"
#include "shell/shell.h"

namespace indexer {

char TaskLetter() {
  if (dos::ArgCount() >= 2) {
    std::string task = dos::Arg(2);
    if (!task.empty()) return task[0];
  }
  return 'R';
}

int LastCallerNo(const uint8_t* last_caller_record) {
  // By the whole name: a caller who shares the first 12 letters with a
  // later user must refresh their own record, not that user's.  When two
  // users have the same name, the later one is the caller.
  const std::string_view name = FieldText(last_caller_record, kNameSize);
  int caller = 0;
  for (int u = FirstUserNamed(name); u != 0; u = NextUserNamed(u)) caller = u;
  return caller;
}

void RefreshLastCaller() {
  const std::string name = std::string("LASTUSE") + TaskLetter() + ".BBS";
  dos::File file;
  if (file.OpenRead(name) != 0) shell::Abort(name + "  -  File Not Found");
  // A user record; as much of it as the file gives, the name key first.
  uint8_t last[kIndexedHeaderBytes] = {};
  size_t got = 0;
  rt::Strict(file.Read(last, sizeof last, &got), sites::kLastCallerRead);
  rt::Strict(file.Close(), sites::kLastCallerClose);
  const int caller = LastCallerNo(last);
  if (caller == 0) return;

  char msg_name[16];
  for (int32_t i = 0; i < MailCount; ++i) {
    MailEntry& e = MailTable[static_cast<size_t>(i)];
    if (e.UserNo != caller) continue;
    const std::string& path = AreaTable[e.AreaNo].MsgPath;
    // An entry whose area has no path has no file to look at.
    if (path.empty()) continue;
    rt::Strict(dos::ChangeDir(path), sites::kEnterMessagePath);
    // A marked number (Recd not examined when indexed) or any number the
    // scan never looks at names no message: the entry stays as it is.
    if (e.MsgNo < 1 || e.MsgNo > kMaxMsgNo) continue;
    std::snprintf(msg_name, sizeof msg_name, "%d.MSG", static_cast<int>(e.MsgNo));
    // A failure names the message by its whole DOS path, not as opened.
    const auto strict = [&](uint16_t rc, uint16_t site) {
      if (rc == 0) return;
      dos::RenameNotedFailure(path + "\\" + msg_name);
      rt::RunError(rc, site);
    };
    dos::File msg;
    if (const uint16_t rc = msg.OpenRead(msg_name); rc != 0) {
      // Gone, or no file to read: the entry stays listed, as the caller
      // may not have read it.  An I/O error, or no descriptor or memory
      // left, ends the run as it does in the scan: kept silently, the
      // entry would hide a failing disk; the index pair stays as it was,
      // and nothing is lost.
      if (OpenFailureSkips(rc)) continue;
      strict(rc, sites::kRefreshOpen);
    }
    MsgHeader header;
    std::memset(&header, 0, sizeof header);
    strict(msg.Read(&header, kIndexedHeaderBytes, &got), sites::kRefreshRead);
    strict(msg.Close(), sites::kRefreshClose);
    rt::Strict(dos::ChangeDir(StartDir), sites::kRefreshBackToStart);
    if (config::Config.CheckRcvdMail) {
      RcvdFlag = IsReceived(header);
      if (RcvdFlag) e.UserNo = 0;
    }
  }
  // A message that could not be opened leaves us in its area; the log
  // entry at the end of the run belongs in the start directory.
  rt::Strict(dos::ChangeDir(StartDir), sites::kRefreshEndBackToStart);
}

void RebuildFromBoard() {
  con::MoveCursor(3, 2);
  con::Write("User-File has changed - Compiling all areas");
  MailTable.clear();
  MailCount = 1;
  for (AreaSlot& slot : AreaTable) slot = AreaSlot{std::string(), 1, 0, false};
  LoadAreaTable();
}

namespace {

// The areas an UPDATE is expected to scan, from the index as it stands.
std::vector<AreaToScan> ExpectedAreas() {
  // As ReadIndexFiles fills the area table: a later record of an area
  // stands for it.
  std::array<const AreaRecord*, kMaxArea + 1> by_area{};
  const std::vector<AreaRecord> records = PeekAreaRecords();
  for (const AreaRecord& r : records) by_area[static_cast<size_t>(r.AreaNo)] = &r;
  std::vector<AreaToScan> areas;
  for (int a = 1; a <= kMaxArea; ++a) {
    const AreaRecord* r = by_area[static_cast<size_t>(a)];
    if (r == nullptr || !AreaSelected(a)) continue;
    std::string path = r->MsgPath.Get();
    if (path.empty()) continue;
    areas.push_back(AreaToScan{a, std::move(path), r->HighMsg + 1});
  }
  return areas;
}

}  // namespace

void RunUpdate() {
  shell::RunMode = actlog::kModeUpdate;
  ShowHeading("UPDATING");
  // Held from reading the old pair until the new one is in place, so a
  // second UPDATE starts from this one's result.
  const IndexWriterLock lock;
  // The areas are listed from here on, while the user file and the index
  // are read; should the index turn out otherwise, the scan starts afresh.
  // On one thread nothing is read ahead, and the index need not be
  // looked at twice.
  EarlyReadAhead early(dos::ScanThreads() > 1 ? ExpectedAreas() : std::vector<AreaToScan>());
  LoadUserTable();
  ReadIndexFiles();
  if (!MailOwnersUnchanged()) RebuildFromBoard();
  ScanAreas(&early);
  rt::Strict(dos::ChangeDir(StartDir), sites::kUpdateBackToStart);
  // A watcher that has seen no caller since the last run asks for the new
  // messages only: the last-caller file may not exist yet.
  const char* no_caller = std::getenv("VL3_NO_CALLER");
  const bool refresh = no_caller == nullptr || *no_caller == 0;
  if (config::Config.RescanOnUpdate && refresh) RefreshLastCaller();
  WriteIndexFiles();
}

}  // namespace indexer
