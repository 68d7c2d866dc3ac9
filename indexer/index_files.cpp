// SPDX-License-Identifier: MIT
#include "indexer/index_files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "config/config_block.h"
#include "indexer/error_sites.h"
#include "indexer/tables.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "shell/shell.h"

namespace indexer {

namespace {

template <typename Record>
void Append(std::string* out, const Record& r) {
  out->append(reinterpret_cast<const char*>(&r), sizeof r);
}

// A file written under a temporary name and then renamed into place.
// Until the rename it is removed again however the run ends (the run-time
// error path unwinds through here), so a failed run leaves no litter and
// the previous index files stand.
class TempFile {
 public:
  explicit TempFile(const char* temp_name) : path_(IndexFilePath(temp_name)) {}
  ~TempFile() {
    if (!pending_) return;
    if (file_.IsOpen()) file_.Close();
    dos::DeleteFile(path_);
  }

  // Create, then any number of Appends, then Finish; sites names each
  // step for the run-time error it may end with.
  void Create(const sites::FileSites& site) {
    pending_ = true;
    // Created only where no entry stands (RemoveStale went first), so
    // nothing but this run's own file is written: not through a link, not
    // into a file of root's that a hard link put here.
    rt::Strict(file_.CreateNew(path_), site.create);
  }
  void Append(const void* bytes, size_t n, const sites::FileSites& site) {
    rt::Strict(file_.Write(bytes, n), site.write);
  }
  void Finish(const sites::FileSites& site) {
    rt::Strict(file_.Flush(), site.flush);
    rt::Strict(file_.Close(), site.close);
  }
  void Write(const std::string& bytes, const sites::FileSites& site) {
    Create(site);
    Append(bytes.data(), bytes.size(), site);
    Finish(site);
  }

  // A file of the name that a run cut off left behind, or that was
  // planted, goes before anything of this run is written.
  void RemoveStale(uint16_t site) {
    if (dos::Exists(path_)) rt::Strict(dos::DeleteFile(path_), site);
  }

  void RenameTo(const char* name, uint16_t site) {
    rt::Strict(dos::RenameFile(path_, IndexFilePath(name)), site);
    pending_ = false;
  }

  // From here on the file is part of the new pair: a failed rename leaves
  // it for the next run to put in place.
  void Keep() { pending_ = false; }

 private:
  std::string path_;
  dos::File file_;
  bool pending_ = false;
};

// Adds entry e to its user's record.  A user with more than 50 entries
// keeps the first 49 and the last.
void Gather(MailRecord* rec, const MailEntry& e) {
  int n = rec->MsgCount + 1;
  if (n > kMaxRecordMsgs) n = kMaxRecordMsgs;
  rec->MsgCount = static_cast<int16_t>(n);
  rec->AreaNos[n - 1] = e.AreaNo;
  rec->MsgNos[n - 1] = e.MsgNo;
}

// Gather of each entry of [first, last), in turn.
void GatherRun(MailRecord* rec, const MailEntry* first, const MailEntry* last) {
  int n = rec->MsgCount;
  for (const MailEntry* e = first; e != last; ++e) {
    if (n < kMaxRecordMsgs) ++n;
    rec->AreaNos[n - 1] = e->AreaNo;
    rec->MsgNos[n - 1] = e->MsgNo;
  }
  rec->MsgCount = static_cast<int16_t>(n);
}

// UserNo of every mail record ReadIndexFiles read back, in file order.
std::vector<int16_t> read_back_owners;

constexpr const char* kDataTempName = "VL3_Data.$$$";
constexpr const char* kUserTempName = "VL3_USER.$$$";

[[noreturn]] void Damaged() {
  dos::NoteFileProblem("read", IndexFilePath(kDataFileName),
                       "its records are not those of an index file");
  shell::Abort(config::Config.ProgramTitle.Get() + " Data Files Damaged - Compile first");
}

}  // namespace

std::string IndexFilePath(const char* name) {
  return config::Config.OutputPath.Get() + "\\" + name;
}

void FinishPendingRename() {
  const std::string pending = IndexFilePath(kUserTempName);
  // Only a plain file is a user index: a directory or a link of that name
  // put in place would leave the reader a user index it cannot open.
  if (!dos::IsPlainFile(pending) || dos::Exists(IndexFilePath(kDataTempName))) return;
  rt::Strict(dos::RenameFile(pending, IndexFilePath(kUserFileName)), sites::kFinishPendingRename);
}

int WriteAreaRecords(std::string* data) {
  int count = 0;
  AreaRecord last{};
  for (int a = 1; a <= kMaxArea; ++a) {
    const AreaSlot& slot = AreaTable[a];
    if (slot.MsgPath.empty()) continue;
    AreaRecord r{};
    // An area this run did not scan keeps the mark it came with.
    int high = slot.Scanned ? slot.HighMsg : slot.HighMsg - 1;
    r.HighMsg = static_cast<int16_t>(high);
    r.AreaLevel = slot.AreaLevel;
    r.MsgPath.Set(slot.MsgPath);
    r.AreaNo = static_cast<int16_t>(a);
    Append(data, r);
    last = r;
    ++count;
  }
  last.HighMsg = static_cast<int16_t>(kEndMark);
  Append(data, last);
  return count;
}

void WriteIndexFiles() {
  std::string data;
  const int area_records = WriteAreaRecords(&data);

  // One mail record per user, in the order of each user's first entry.
  // The records are numbered in one pass over the mail table, which
  // gathers the first slice of them too; any further slice is gathered
  // in a pass of its own, and each is written as it is gathered: at the
  // format's ceiling the records would take more memory than the table
  // itself.
  constexpr size_t kSlice = 4096;
  // Users are numbered up to UserCount; a table for every possible number
  // is made only for an entry beyond it.
  std::vector<int32_t> record_of(static_cast<size_t>(UserCount) + 1, -1);
  std::vector<int16_t> owner;  // UserNo of record i
  std::vector<MailRecord> slice;
  slice.reserve(std::min(kSlice, static_cast<size_t>(UserCount)));
  // A user's entries mostly stand together (as read back from the index,
  // then as the scan adds them): each run of them is numbered once and
  // gathered with its count held in hand.
  const MailEntry* const table = MailTable.data();
  for (int32_t i = 0; i < MailCount;) {
    const int16_t user = table[i].UserNo;
    if (user <= 0) {
      ++i;
      continue;
    }
    const size_t u = static_cast<size_t>(user);
    if (u >= record_of.size()) record_of.resize(kMaxUsers + 1, -1);
    int32_t& r = record_of[u];
    if (r < 0) {
      r = static_cast<int32_t>(owner.size());
      owner.push_back(user);
      if (owner.size() <= kSlice) slice.emplace_back();
    }
    int32_t end = i + 1;
    while (end < MailCount && table[end].UserNo == user) ++end;
    if (static_cast<size_t>(r) < kSlice)
      GatherRun(&slice[static_cast<size_t>(r)], table + i, table + end);
    i = end;
  }
  if (static_cast<size_t>(area_records) + 1 + owner.size() > static_cast<size_t>(kMaxDataRecords)) {
    dos::NoteFileProblem("write", IndexFilePath(kDataFileName),
                         "it would need " + std::to_string(area_records + 1 + owner.size()) +
                             " records, at most 32767");
    shell::Abort("Too many users with mail: " + std::string(kDataFileName) +
                 " holds at most 32767 records");
  }

  std::string users;
  users.reserve(owner.size() * sizeof(UserIndexRecord));
  for (size_t i = 0; i < owner.size(); ++i) {
    UserIndexRecord x{};
    x.UserNo = owner[i];
    x.RecNo = static_cast<int16_t>(area_records + 1 + static_cast<int>(i));
    const UserKey& key = UserTable[static_cast<size_t>(owner[i])].UserKey;
    x.UserKey.length = static_cast<uint8_t>(key.size());
    std::memcpy(x.UserKey.chars, key.data(), key.size());
    Append(&users, x);
  }

  FinishPendingRename();
  TempFile data_file(kDataTempName);
  TempFile user_file(kUserTempName);
  // The user index's first: a data temporary never goes while a user
  // temporary stands, as that pair would pass for a run cut off between
  // its two renames, and a reader would take the stale user index.
  user_file.RemoveStale(sites::kRemoveStaleUser);
  data_file.RemoveStale(sites::kRemoveStaleData);
  data_file.Create(sites::kDataTemp);
  data_file.Append(data.data(), data.size(), sites::kDataTemp);
  for (size_t first = 0; first < owner.size(); first += kSlice) {
    const size_t count = std::min(kSlice, owner.size() - first);
    if (first > 0) {
      slice.assign(count, MailRecord{});
      for (int32_t i = 0; i < MailCount; ++i) {
        const MailEntry& e = MailTable[static_cast<size_t>(i)];
        if (e.UserNo <= 0) continue;
        const size_t r = static_cast<size_t>(record_of[static_cast<size_t>(e.UserNo)]);
        if (r < first || r >= first + count) continue;
        Gather(&slice[r - first], e);
      }
    }
    for (size_t k = 0; k < count; ++k) slice[k].UserNo = owner[first + k];
    data_file.Append(slice.data(), count * sizeof(MailRecord), sites::kDataTemp);
  }
  data_file.Finish(sites::kDataTemp);
  // Every entry written is consumed.
  for (int32_t i = 0; i < MailCount; ++i) MailTable[static_cast<size_t>(i)].UserNo = 0;
  user_file.Write(users, sites::kUserTemp);
  data_file.RenameTo(kDataFileName, sites::kRenameData);
  user_file.Keep();
  user_file.RenameTo(kUserFileName, sites::kRenameUser);
}

void ReadIndexFiles() {
  FinishPendingRename();
  dos::File file;
  if (file.OpenRead(IndexFilePath(kDataFileName)) != 0)
    shell::Abort(config::Config.ProgramTitle.Get() + " Data Files Missing - Compile first");
  uint64_t size = 0;
  rt::Strict(file.Size(&size), sites::kDataSize);
  if (size % sizeof(AreaRecord) != 0 || size > uint64_t{kMaxDataRecords} * sizeof(AreaRecord)) {
    file.Close();
    Damaged();
  }
  // Read a slice at a time, twice: at the format's ceiling the whole file
  // would take 5 MB beside the mail table it fills.
  const size_t count = static_cast<size_t>(size) / sizeof(AreaRecord);
  constexpr size_t kSlice = 512;
  std::vector<uint8_t> slice(kSlice * sizeof(AreaRecord));
  size_t slice_first = 0, slice_count = 0;
  auto record = [&](size_t i) -> const uint8_t* {
    if (i < slice_first || i >= slice_first + slice_count) {
      slice_first = i;
      slice_count = std::min(kSlice, count - i);
      rt::Strict(file.Seek(i * sizeof(AreaRecord)), sites::kDataRead);
      rt::Strict(file.ReadExact(slice.data(), slice_count * sizeof(AreaRecord)), sites::kDataRead);
    }
    return slice.data() + (i - slice_first) * sizeof(AreaRecord);
  };

  size_t at = 0;
  // Area records up to the end record.  Slots are filled only once the
  // whole file has proved sound, so a damaged file changes nothing.
  std::vector<AreaRecord> areas;
  for (;; ++at) {
    if (at == count) Damaged();
    AreaRecord r;
    std::memcpy(&r, record(at), sizeof r);
    int high = r.HighMsg;
    if (high == kEndMark) break;
    int area = r.AreaNo;
    if (area < 1 || area > kMaxArea || high < 0 || high > kEndMark) Damaged();
    areas.push_back(r);
  }
  ++at;

  // The mail records are checked in one pass and taken in a second, so
  // that no list of their entries grows (and is copied again) on the way.
  const size_t first_mail = at;
  size_t entry_count = 0;
  for (; at < count; ++at) {
    MailRecord r;
    std::memcpy(&r, record(at), sizeof r);
    int user = r.UserNo;
    int n = r.MsgCount;
    if (user < 1 || n < 0 || n > kMaxRecordMsgs) Damaged();
    for (int k = 0; k < n; ++k)
      if (r.AreaNos[k] < 1 || r.AreaNos[k] > kMaxArea) Damaged();
    entry_count += static_cast<size_t>(n);
  }

  for (const AreaRecord& r : areas) {
    AreaSlot& slot = AreaTable[static_cast<size_t>(r.AreaNo)];
    slot.MsgPath = r.MsgPath.Get();
    slot.AreaLevel = r.AreaLevel;
    // The next scan starts after the last message already examined.
    slot.HighMsg = static_cast<int16_t>(r.HighMsg + 1);
    slot.Scanned = false;
  }
  std::vector<int16_t> owners(count - first_mail);
  // Made at once and filled in place: some 100,000 entries on a large
  // board, each appended on its own would be checked against the room.
  const size_t table_before = MailTable.size();
  MailTable.resize(table_before + entry_count);
  MailEntry* out = MailTable.data() + table_before;
  MailEntry* const end = MailTable.data() + MailTable.size();
  for (at = first_mail; at < count; ++at) {
    MailRecord r;
    std::memcpy(&r, record(at), sizeof r);
    owners[at - first_mail] = r.UserNo;
    // As checked in the first pass; within the room whatever was read.
    const int n = std::clamp<int>(
        r.MsgCount, 0, static_cast<int>(std::min<std::ptrdiff_t>(end - out, kMaxRecordMsgs)));
    for (int k = 0; k < n; ++k) *out++ = MailEntry{r.UserNo, r.AreaNos[k], r.MsgNos[k]};
  }
  MailTable.resize(static_cast<size_t>(out - MailTable.data()));
  rt::Strict(file.Close(), sites::kDataClose);
  MailCount = static_cast<int32_t>(MailTable.size()) + 1;
  read_back_owners = std::move(owners);
}

std::vector<AreaRecord> PeekAreaRecords() {
  // At most every area and the end record.
  std::vector<AreaRecord> records(kMaxArea + 1);
  const size_t got = dos::File::Peek(IndexFilePath(kDataFileName), records.data(),
                                     records.size() * sizeof(AreaRecord));
  size_t n = 0;
  for (; n < got / sizeof(AreaRecord); ++n) {
    const AreaRecord& r = records[n];
    if (r.HighMsg == kEndMark) break;
    if (r.AreaNo < 1 || r.AreaNo > kMaxArea || r.HighMsg < 0 || r.HighMsg > kEndMark) return {};
  }
  if (n == got / sizeof(AreaRecord)) return {};  // no end record
  records.resize(n);
  return records;
}

bool MailOwnersUnchanged() {
  if (read_back_owners.empty()) return true;
  dos::File file;
  if (file.OpenRead(IndexFilePath(kUserFileName)) != 0) return false;
  uint64_t size = 0;
  rt::Strict(file.Size(&size), sites::kUserIndexSize);
  if (size != read_back_owners.size() * sizeof(UserIndexRecord)) {
    file.Close();
    return false;
  }
  std::vector<UserIndexRecord> index(read_back_owners.size());
  rt::Strict(file.ReadExact(index.data(), static_cast<size_t>(size)), sites::kUserIndexRead);
  rt::Strict(file.Close(), sites::kUserIndexClose);
  for (size_t i = 0; i < index.size(); ++i) {
    const UserIndexRecord& x = index[i];
    const int user = x.UserNo;
    if (user != read_back_owners[i] || user > UserCount || x.UserKey.Length() != kKeySize)
      return false;
    // Keys written before leftovers were cleared compare by their name too.
    if (KeyOf(reinterpret_cast<const uint8_t*>(x.UserKey.chars)) !=
        UserTable[static_cast<size_t>(user)].UserKey)
      return false;
  }
  return true;
}

}  // namespace indexer
