// SPDX-License-Identifier: MIT
#include "indexer/scan_area.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config_block.h"
#include "indexer/error_sites.h"
#include "indexer/opus_files.h"
#include "indexer/tables.h"
#include "platform/bulk_read/read_ahead.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace indexer {

// An open that failed because the file is not there (gone since the
// listing, a name that is no plain file) or may not be read is a message
// skipped.  Anything else (no descriptor or memory left, an I/O error)
// would lose the message without a word, and the next UPDATE, starting
// above it, would never find it again: the run ends there instead.
bool OpenFailureSkips(uint16_t rc) {
  return rc == dos::kFileNotFound || rc == dos::kPathNotFound || rc == dos::kAccessDenied;
}

namespace {

// The message files of the current directory that a scan may open, as
// the listing gives them.  One list serves every area in turn: grown
// afresh for each, thousands of names would be moved again and again.
dos::NameList& MessageNames() {
  static dos::NameList names;
  return names;
}

// A listing that failed because the directory is no longer there.
bool ListingFoundNoDir(uint16_t rc) { return rc == dos::kFileNotFound || rc == dos::kPathNotFound; }

uint64_t DigestHead(const uint8_t* head);

// Opens, reads and closes the message file name of the current directory
// as the one-thread scan does, and digests its head; false when it is
// skipped.
bool ReadOwnHead(const std::string& name, uint64_t* digest) {
  dos::File file;
  if (uint16_t rc = file.OpenRead(name); rc != 0) {
    if (OpenFailureSkips(rc)) return false;
    rt::RunError(rc, sites::kMessageOpen);
  }
  uint8_t head[kIndexedHeaderBytes] = {};
  size_t got = 0;
  rt::Strict(file.Read(head, sizeof head, &got), sites::kMessageRead);
  rt::Strict(file.Close(), sites::kMessageClose);
  *digest = DigestHead(head);
  return true;
}

// The listing's failure, with the directory listed named as the area's
// path gives it, in the same words whoever listed it.
[[noreturn]] void ListingFailed(const std::string& area_path, uint16_t rc) {
  dos::NoteFailure("search", area_path + "\\*.MSG", "*.MSG", rc, 0);
  rt::RunError(rc, sites::kMessageList);
}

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

// What the scan wants of a message head: the first user of the
// addressee's whole name, and the Recd and All-Users marks.  Worked out by
// the worker that read the head, where there is one, while the head is in
// its cache; it reads only the head and the user table's name index, which
// stand still while the areas are scanned.
constexpr uint64_t kReceivedMark = uint64_t{1} << 32;
constexpr uint64_t kAllUsersMark = uint64_t{1} << 33;

uint64_t DigestHead(const uint8_t* head) {
  MsgHeader header;
  std::memcpy(&header, head, kIndexedHeaderBytes);
  std::memset(reinterpret_cast<uint8_t*>(&header) + kIndexedHeaderBytes, 0,
              sizeof header - kIndexedHeaderBytes);
  uint64_t digest = static_cast<uint32_t>(FirstUserNamed(FieldText(header.toUserName)));
  if (IsReceived(header)) digest |= kReceivedMark;
  if (IsAllUsers(header)) digest |= kAllUsersMark;
  return digest;
}

// The first of the users named, from u on, who may read the area: whole
// names, not keys, so two users who share their first 12 letters, or a
// user whose name begins another's, are never given each other's private
// mail.
int FirstReader(int area_no, int u) {
  const config::ConfigBlock& cfg = config::Config;
  const int16_t area_level = AreaTable[area_no].AreaLevel;
  for (; u != 0; u = NextUserNamed(u))
    if (!cfg.CheckPrivilege || UserTable[u].UserLevel >= area_level) return u;
  return 0;
}

// A number marked with kMarkOffset says that Recd was not looked at.
void MatchMessage(int area_no, int msg_no, uint64_t digest) {
  if (RcvdFlag) return;
  const int u = FirstReader(area_no, static_cast<int>(static_cast<uint32_t>(digest)));
  if (u == 0) return;
  const int mark = config::Config.CheckRcvdMail ? 0 : kMarkOffset;
  AppendMail(static_cast<int16_t>(u), static_cast<uint8_t>(area_no),
             static_cast<int16_t>(msg_no + mark));
}

void MatchAllUsers(int area_no, int msg_no, uint64_t digest) {
  if ((digest & kAllUsersMark) == 0) return;
  for (int u = 1; u <= UserCount; ++u)
    AppendMail(static_cast<int16_t>(u), static_cast<uint8_t>(area_no),
               static_cast<int16_t>(msg_no));
}

}  // namespace

int PersonalRecipient(int area_no, const MsgHeader& header) {
  return FirstReader(area_no, FirstUserNamed(FieldText(header.toUserName)));
}

bool AreaSelected(int area_no) {
  const config::ConfigBlock& cfg = config::Config;
  bool listed = config::AreaInList(cfg, area_no);
  return (!cfg.IncludeAreas || listed) && (!cfg.ExcludeAreas || !listed);
}

namespace {

// The plan from the names' numbers, in plan->scratch[0, names.size()).
// The scratch then holds, for the numbers from the first one examined up
// to the top, the file of each as a position in names (-1: a gap).
// "0012.MSG" is not the file of message 12, though its number counts for
// the top.  Where two names differ only in case, the one spelt "<n>.MSG"
// wins, as it would when opened; otherwise the first listed.
template <typename Names>
void PlanFromNumbers(const Names& names, int top, int32_t first_msg, dos::ReadPlan* plan) {
  std::vector<int32_t>& scratch = plan->scratch;
  const size_t count = names.size();
  plan->files.clear();
  plan->tags.clear();
  plan->summary = top;
  const int first = first_msg < 1 ? 1 : first_msg;
  if (first > top) return;
  scratch.resize(count + static_cast<size_t>(top - first + 1));
  std::fill(scratch.begin() + static_cast<std::ptrdiff_t>(count), scratch.end(), -1);
  auto by_number = [&](int n) -> int32_t& {
    return scratch[count + static_cast<size_t>(n - first)];
  };
  for (size_t k = 0; k < count; ++k) {
    const std::string_view name = names[k];
    const int n = scratch[k];
    if (n < first || name[0] == '0') continue;
    int32_t& slot = by_number(n);
    if (slot >= 0 && name.substr(name.size() - 4) != ".MSG") continue;
    slot = static_cast<int32_t>(k);
  }
  for (int n = first; n <= top; ++n) {
    if (by_number(n) < 0) continue;
    plan->files.push_back(static_cast<uint32_t>(by_number(n)));
    plan->tags.push_back(n);
  }
}

int32_t MessageNumber(std::string_view name) { return MsgNumberFromName(name); }

}  // namespace

void PlanMessageReads(const std::vector<std::string>& names, int32_t first_msg,
                      dos::ReadPlan* plan) {
  std::vector<int32_t>& scratch = plan->scratch;
  scratch.resize(names.size());
  int top = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    scratch[k] = MsgNumberFromName(names[k]);
    if (scratch[k] > top) top = scratch[k];
  }
  PlanFromNumbers(names, top, first_msg, plan);
}

void PlanMessageReads(const dos::NameList& names, int32_t top, int32_t first_msg,
                      dos::ReadPlan* plan) {
  std::vector<int32_t>& scratch = plan->scratch;
  scratch.resize(names.size());
  for (size_t k = 0; k < names.size(); ++k) scratch[k] = MsgNumberFromName(names[k]);
  PlanFromNumbers(names, top, first_msg, plan);
}

bool ScanArea(int area_no, int first_msg) {
  return ScanAreaFrom(area_no, first_msg, nullptr, 0, "");
}

bool ScanAreaFrom(int area_no, int first_msg, dos::ReadAhead* ahead, int ticket,
                  const std::string& area_path) {
  const config::ConfigBlock& cfg = config::Config;
  const int counter_column = con::CursorColumn() + 2;
  const int counter_row = con::CursorRow();
  // What the area leaves behind, for a directory that goes away under the
  // scan: then none of it counts.
  const int32_t mail_before = MailCount;
  const size_t table_before = MailTable.size();
  const bool rcvd_before = RcvdFlag;

  // Which numbers have a file and what to open for each: from the
  // workers' listing of this very directory, or from our own.
  const dos::NameList* names = nullptr;
  dos::ReadPlan own_plan;
  const dos::ReadPlan* plan = &own_plan;
  uint16_t list_rc = 0;
  if (ahead != nullptr) {
    list_rc = ahead->Listing(ticket, &plan);
  } else {
    names = &MessageNames();
    int32_t top = 0;
    list_rc = dos::ListNumberedFiles("*.MSG", MessageNumber, first_msg, &MessageNames(), &top);
    if (list_rc == 0) PlanMessageReads(*names, top, first_msg, &own_plan);
  }
  if (list_rc != 0) {
    if (ListingFoundNoDir(list_rc) || dos::CurrentDirRemoved()) return false;
    ListingFailed(area_path, list_rc);
  }
  const int top = plan->summary;
  const size_t files = plan->files.size();
  size_t next = 0;  // the plan's next file

  BatchedDrawing batched;
  for (int i = first_msg; i <= top; ++i) {
    con::MoveCursor(counter_column, counter_row);
    con::WriteInt(i);

    bool read = false;
    uint64_t digest = 0;
    if (next < files && plan->tags[next] == i) {
      if (ahead != nullptr) {
        // Read ahead; its outcome counts here, where our own open, read
        // and close would have met it.  An open that failed for a reason
        // other than the file's own (a worker out of descriptors) is made
        // again here, and what it gives counts.
        const dos::FileHead head = ahead->Head(ticket, next);
        if (head.open_rc == 0) {
          rt::Strict(head.read_rc, sites::kMessageRead);
          rt::Strict(head.close_rc, sites::kMessageClose);
          digest = head.digested ? head.digest : DigestHead(head.bytes);
          read = true;
        } else if (!OpenFailureSkips(head.open_rc)) {
          read = ReadOwnHead(head.name, &digest);
        }
      } else {
        read = ReadOwnHead(names->c_str(plan->files[next]), &digest);
      }
      ++next;
      if (read) {
        if (cfg.CheckRcvdMail) RcvdFlag = (digest & kReceivedMark) != 0;
        MatchMessage(area_no, i, digest);
      }
    }
    // Three rows down to column 1; the next counter write goes back up.
    con::Write("\n\n\r\n");
    if (read && cfg.EnableToAll) MatchAllUsers(area_no, i, digest);
  }
  if (dos::CurrentDirRemoved()) {
    // Whatever was read of it, the workers' or ours, depended on how far
    // the removal had got; the area is missing, as it is to the next run.
    MailCount = mail_before;
    MailTable.resize(table_before);
    RcvdFlag = rcvd_before;
    return false;
  }
  AreaTable[area_no].HighMsg = static_cast<int16_t>(top);
  AreaTable[area_no].Scanned = true;
  return true;
}

std::vector<AreaToScan> AreasToScan() {
  std::vector<AreaToScan> areas;
  for (int a = 1; a <= kMaxArea; ++a) {
    const AreaSlot& slot = AreaTable[a];
    if (slot.MsgPath.empty() || !AreaSelected(a)) continue;
    areas.push_back(AreaToScan{a, slot.MsgPath, slot.HighMsg});
  }
  return areas;
}

namespace {

// An area directory that is not there (or may not be entered): shown on
// the screen over the area line, and said on standard error with the
// reason, the run going on with the next area.  The failure is forgotten
// then, so that a later ending does not name it.
void ShowMissing(const std::string& path, uint16_t rc) {
  con::MoveCursor(3, 22);
  con::Write(path);
  con::Write(" is Missing");
  con::MoveCursor(4, 5);
  con::ClearToLineEnd();
  dos::WriteFailureLine(rc, path + " is Missing");
  dos::ForgetFailure();
}

// Workers for the areas, each queued with the first number it examines;
// their tickets are the areas' places in the list.  None with one thread,
// nor for no areas unless asked for (workers started while the run reads
// its files).
std::unique_ptr<dos::ReadAhead> StartReadAhead(const std::vector<AreaToScan>& areas,
                                               bool even_none = false) {
  const int threads = dos::ScanThreads();
  if (threads <= 1 || (areas.empty() && !even_none)) return nullptr;
  const dos::PlanReads plan = PlanMessageReads;
  auto ahead = std::make_unique<dos::ReadAhead>("*.MSG", MessageNumber, kIndexedHeaderBytes, plan,
                                                threads, dos::ScanEngine());
  // Started first: a worker can take the first area as soon as it is
  // queued, while the rest are still being resolved here.
  ahead->Start();
  for (const AreaToScan& area : areas) ahead->Queue(area.path, area.first_msg);
  return ahead;
}

}  // namespace

EarlyReadAhead::EarlyReadAhead(std::vector<AreaToScan> expected)
    : areas_(std::move(expected)), ahead_(StartReadAhead(areas_, true)) {}

EarlyReadAhead::~EarlyReadAhead() = default;

void ScanAreas(EarlyReadAhead* early) {
  // With more than one thread, workers list the areas and read their
  // headers ahead; everything shown, every change of directory and every
  // decision stays here, in the order the scan meets them.  An area whose
  // directory turns out other than the one the workers read (a relative
  // path, a board changed meanwhile) is scanned here alone.
  const std::vector<AreaToScan> areas = AreasToScan();
  std::unique_ptr<dos::ReadAhead> ahead;
  if (early != nullptr && early->ahead_ && early->areas_ == areas) {
    ahead = std::move(early->ahead_);
  } else if (early != nullptr && early->ahead_ && early->ahead_->Queued() == 0) {
    // Workers made ready before the areas were known.
    ahead = std::move(early->ahead_);
    for (const AreaToScan& area : areas) ahead->Queue(area.path, area.first_msg);
  } else {
    if (early != nullptr) early->ahead_.reset();
    ahead = StartReadAhead(areas);
  }
  // The user table is complete: the workers may look names up in it.
  if (ahead) ahead->SetDigest(DigestHead);
  for (size_t k = 0; k < areas.size(); ++k) {
    const int a = areas[k].area_no;
    const int ticket = static_cast<int>(k);
    AreaSlot& slot = AreaTable[a];
    if (uint16_t rc = dos::ChangeDir(slot.MsgPath); rc != 0) {
      if (ahead) ahead->Done(ticket);
      ShowMissing(slot.MsgPath, rc);
      continue;
    }
    con::MoveCursor(4, 5);
    con::ClearToLineEnd();
    con::WriteInt(a);
    con::Write("  ");
    con::Write(slot.MsgPath);
    const bool read_ahead = ahead && ahead->IsCurrentDir(ticket);
    const bool scanned =
        ScanAreaFrom(a, slot.HighMsg, read_ahead ? ahead.get() : nullptr, ticket, slot.MsgPath);
    if (ahead) ahead->Done(ticket);
    if (!scanned) {
      // Removed while it was scanned: missing, as it would have been a
      // moment earlier, and said in the same words, since with workers
      // reading ahead the same removal can come before the scan enters it.
      std::string host;
      dos::ResolvePath(slot.MsgPath, &host);
      dos::NoteFailure("enter", slot.MsgPath, host, dos::kPathNotFound, ENOENT);
      ShowMissing(slot.MsgPath, dos::kPathNotFound);
    }
  }
  --MailCount;
}

}  // namespace indexer
