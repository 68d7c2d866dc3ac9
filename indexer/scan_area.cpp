#include "indexer/scan_area.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/config_block.h"
#include "indexer/opus_files.h"
#include "indexer/tables.h"
#include "platform/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"

namespace indexer {

namespace {

// The message files of the current directory by number.  The scan opens
// each file by the name the listing gave, so a board whose files are
// called "12.msg" costs no case-insensitive lookup per message; a number
// without a file is a gap, as its open would fail.  Where two names differ
// only in case, the one spelt "<n>.MSG" wins, as it would when opened.
struct MessageFiles {
  std::vector<std::string> names;
  std::vector<int32_t> by_number;  // index into names, -1: no file
  std::vector<int> listed;         // numbers with an entry, to reset
  int top = 0;

  void List() {
    for (int n : listed) by_number[static_cast<size_t>(n)] = -1;
    listed.clear();
    names.clear();
    if (by_number.empty()) by_number.assign(kMaxMsgNo + 1, -1);
    top = 0;
    dos::SearchRec rec;
    uint16_t rc = dos::FindFirstEntry("*.MSG", 0, &rec);
    for (; rc == 0; rc = dos::FindNextEntry(&rec)) {
      int n = MsgNumberFromName(rec.name);
      if (n > top) top = n;
      // "0012.MSG" is not the file of message 12.
      if (n == 0 || rec.name[0] == '0') continue;
      int32_t& slot = by_number[static_cast<size_t>(n)];
      if (slot < 0) {
        listed.push_back(n);
      } else if (rec.name.compare(rec.name.size() - 4, 4, ".MSG") != 0) {
        continue;
      }
      slot = static_cast<int32_t>(names.size());
      names.push_back(rec.name);
    }
    if (rc != dos::kNoMoreFiles) rt::RunError(rc, 0x222);
  }

  // The file opened for message n, or nullptr for a gap.
  const char* Name(int n) const {
    if (n < 1 || n > kMaxMsgNo) return nullptr;
    int32_t slot = by_number[static_cast<size_t>(n)];
    return slot < 0 ? nullptr : names[static_cast<size_t>(slot)].c_str();
  }
};

// The counter is rewritten for every message number; drawn on a terminal
// one write at a time it would cost more than the scan itself.  While an
// area is scanned the console batches its drawing as with DirectOutput,
// and the screen is brought up to date when the area is done.
class BatchedDrawing {
 public:
  BatchedDrawing() : direct_(con::DirectOutput()) { con::SetDirectOutput(true); }
  ~BatchedDrawing() { con::SetDirectOutput(direct_); }
  BatchedDrawing(const BatchedDrawing&) = delete;
  BatchedDrawing& operator=(const BatchedDrawing&) = delete;

 private:
  bool direct_;
};

MessageFiles& Files() {
  static MessageFiles files;
  return files;
}

// The first user whose whole name is the addressee and who may read the
// area gets the message.  Whole names, not keys: two users who share their
// first 12 letters, or a user whose name begins another's, must never be
// given each other's private mail.  A number marked with kMarkOffset says
// that Recd was not looked at.
void MatchMessage(int area_no, int msg_no, const MsgHeader& header) {
  if (RcvdFlag) return;
  const config::ConfigBlock& cfg = config::Config;
  const int16_t area_level = AreaTable[area_no].AreaLevel;
  for (int u = FirstUserNamed(FieldText(header.toUserName)); u != 0; u = NextUserNamed(u)) {
    if (cfg.CheckPrivilege && UserTable[u].UserLevel < area_level) continue;
    int mark = cfg.CheckRcvdMail ? 0 : kMarkOffset;
    AppendMail(static_cast<int16_t>(u), static_cast<uint8_t>(area_no), static_cast<int16_t>(msg_no + mark));
    return;
  }
}

void MatchAllUsers(int area_no, int msg_no, const MsgHeader& header) {
  if (!IsAllUsers(header)) return;
  for (int u = 1; u <= UserCount; ++u)
    AppendMail(static_cast<int16_t>(u), static_cast<uint8_t>(area_no), static_cast<int16_t>(msg_no));
}

}  // namespace

bool AreaSelected(int area_no) {
  const config::ConfigBlock& cfg = config::Config;
  bool listed = config::AreaInList(cfg, area_no);
  return (!cfg.IncludeAreas || listed) && (!cfg.ExcludeAreas || !listed);
}

void ScanArea(int area_no, int first_msg) {
  const config::ConfigBlock& cfg = config::Config;
  const int counter_column = con::CursorColumn() + 2;
  const int counter_row = con::CursorRow();

  MessageFiles& files = Files();
  files.List();
  const int top = files.top;
  BatchedDrawing batched;
  for (int i = first_msg; i <= top; ++i) {
    con::MoveCursor(counter_column, counter_row);
    con::WriteInt(i);

    const char* name = files.Name(i);
    dos::File file;
    bool read = false;
    MsgHeader header;
    if (name != nullptr && file.OpenRead(name) == 0) {
      std::memset(&header, 0, sizeof header);
      size_t got = 0;
      rt::Strict(file.Read(&header, kIndexedHeaderBytes, &got), 0x220);
      rt::Strict(file.Close(), 0x221);
      read = true;
      if (cfg.CheckRcvdMail) RcvdFlag = IsReceived(header);
      MatchMessage(area_no, i, header);
    }
    // Three rows down to column 1; the next counter write goes back up.
    con::Write("\n\n\r\n");
    if (read && cfg.EnableToAll) MatchAllUsers(area_no, i, header);
  }
  AreaTable[area_no].HighMsg = static_cast<int16_t>(top);
  AreaTable[area_no].Scanned = true;
}

void ScanAreas() {
  for (int a = 1; a <= kMaxArea; ++a) {
    AreaSlot& slot = AreaTable[a];
    if (slot.MsgPath.empty() || !AreaSelected(a)) continue;
    if (dos::ChangeDir(slot.MsgPath) != 0) {
      con::MoveCursor(3, 22);
      con::Write(slot.MsgPath);
      con::Write(" is Missing");
      con::MoveCursor(4, 5);
      con::ClearToLineEnd();
      continue;
    }
    con::MoveCursor(4, 5);
    con::ClearToLineEnd();
    con::WriteInt(a);
    con::Write("  ");
    con::Write(slot.MsgPath);
    ScanArea(a, slot.HighMsg);
  }
  --MailCount;
}

}  // namespace indexer
