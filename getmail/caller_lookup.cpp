// SPDX-License-Identifier: MIT
#include "getmail/caller_lookup.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "getmail/error_sites.h"
#include "getmail/task.h"
#include "indexer/opus_files.h"
#include "log/exit_logging.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace getmail {

namespace {

constexpr const char* kUserIndexFile = "\\VL3_USER.BBS";
constexpr const char* kDataIndexFile = "\\VL3_DATA.BBS";
// The indexer writes both files under temporary names and renames them into
// place, the data file first.  A run killed between the two renames leaves
// the new data file beside the old user index, and the new user index
// complete under its temporary name (once the temporary data file is gone)
// until the next COMPILE or UPDATE puts it in place.
constexpr const char* kPendingUserIndexFile = "\\VL3_USER.$$$";
constexpr const char* kPendingDataIndexFile = "\\VL3_DATA.$$$";
// How long a caller goes on reading a mismatched pair while a writer holds
// the index files before it reports them damaged: a logon may wait a few
// seconds, not more.
constexpr int64_t kWriterWaitMs = 5000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The endings of the lookup say on standard error, as an abort does, what
// failed and where: the failure noted last is the open that failed.  The
// exit code is 0; strict_code is the one under VL3_STRICT_EXIT=1.
[[noreturn]] void EndWithMessage(const std::string& message, int strict_code) {
  dos::WriteFailureLine(0, message);
  actlog::ExitMessage = message;
  rt::EndFailed(strict_code);
}

[[noreturn]] void EndDamaged(const std::string& output_path) {
  dos::NoteFileProblem("read", output_path + kDataIndexFile,
                       "it does not match VL3_USER.BBS; run vl3 COMPILE");
  EndWithMessage("Data Files Damaged - Compile again", rt::kStrictIndexUnusable);
}

// An index written before leftovers were cleared may hold them in a key:
// it is compared as the name it spells.
bool KeyMatches(const UserIndexRecord& r, const std::string& key) {
  if (r.UserKey.Length() != kCallerNameSize || key.size() != kCallerNameSize) return false;
  const indexer::UserKey stored = indexer::KeyOf(reinterpret_cast<const uint8_t*>(r.UserKey.chars));
  return std::memcmp(stored.data(), key.data(), kCallerNameSize) == 0;
}

bool EntriesWithinLimits(const MailRecord& m) {
  if (m.MsgCount < 0 || m.MsgCount > kMaxEntries) return false;
  for (int k = 0; k < m.MsgCount; ++k)
    if (m.AreaNos[k] > kMaxArea) return false;
  return true;
}

}  // namespace

void FindCaller(char task_letter, CallerMail* caller) {
  const std::string name = LastCallerFileName(task_letter);
  caller->CallerName.clear();
  dos::File f;
  if (f.OpenRead(name) != 0) EndWithMessage(name + "  -  File Not Found", rt::kStrictNoLastCaller);
  indexer::OpusUserRecord record;
  std::memset(&record, 0, sizeof record);
  size_t got = 0;
  rt::Strict(f.Read(&record, sizeof record, &got), sites::kLastCallerRead);
  const indexer::UserKey key = indexer::KeyOf(record.Name);
  caller->CallerName.assign(reinterpret_cast<const char*>(key.data()), key.size());
  caller->Name = indexer::FieldText(record.Name);
  con::Write(caller->CallerName);
  con::Write("  ");
  f.Close();
}

namespace {

LookupStatus LookUpUserIn(const std::string& path, CallerMail* caller) {
  caller->UserNo = 0;
  caller->RecNo = 0;
  caller->Candidates.clear();
  dos::File f;
  if (f.OpenRead(path) != 0) return LookupStatus::kMissing;
  // A short last record is no record: the file ends before it.
  UserIndexRecord r;
  for (;;) {
    const uint16_t rc = f.ReadExact(&r, sizeof r);
    if (rc == dos::kReadPastEnd) break;
    rt::Strict(rc, sites::kUserIndexRead);
    if (!KeyMatches(r, caller->CallerName)) continue;
    if (caller->Candidates.empty()) {
      // The first record with the key says whether the caller is found.
      caller->UserNo = r.UserNo;
      caller->RecNo = r.RecNo;
      if (r.UserNo <= 0) break;
    } else if (r.UserNo <= 0) {
      continue;
    }
    caller->Candidates.push_back(Candidate{r.UserNo, r.RecNo});
  }
  f.Close();
  return caller->UserNo > 0 ? LookupStatus::kFound : LookupStatus::kNotFound;
}

}  // namespace

LookupStatus LookUpUser(const std::string& output_path, CallerMail* caller) {
  return LookUpUserIn(output_path + kUserIndexFile, caller);
}

LoadStatus LoadDataIndex(const std::string& output_path, CallerMail* caller) {
  dos::File f;
  if (f.OpenRead(output_path + kDataIndexFile) != 0) return LoadStatus::kMissing;
  for (auto& p : caller->AreaPaths) p.clear();
  // A short last record is no record; an index without its end record is
  // damaged, not a reason to read on past the file.
  uint64_t size = 0;
  rt::Strict(f.Size(&size), sites::kDataSize);
  const uint64_t records = size / kDataRecordSize;
  int64_t end_record = -1;
  AreaRecord a;
  for (uint64_t i = 0; i < records; ++i) {
    rt::Strict(f.ReadExact(&a, sizeof a), sites::kAreaRecordRead);
    if (a.AreaNo >= 1 && a.AreaNo <= kMaxArea) caller->AreaPaths[a.AreaNo] = a.MsgPath.Get();
    if (a.HighMsg == kEndMark) {
      end_record = static_cast<int64_t>(i);
      break;
    }
  }
  caller->Records.clear();
  if (end_record < 0) {
    f.Close();
    return LoadStatus::kDamaged;
  }
  std::vector<Candidate> candidates = caller->Candidates;
  if (candidates.empty()) candidates.push_back(Candidate{caller->UserNo, caller->RecNo});
  for (const Candidate& c : candidates) {
    if (c.RecNo <= end_record || static_cast<uint64_t>(c.RecNo) >= records) {
      f.Close();
      return LoadStatus::kDamaged;
    }
    MailRecord m;
    rt::Strict(f.Seek(static_cast<uint64_t>(c.RecNo) * kDataRecordSize), sites::kMailRecordSeek);
    rt::Strict(f.ReadExact(&m, sizeof m), sites::kMailRecordRead);
    if (m.UserNo != c.UserNo || !EntriesWithinLimits(m)) {
      f.Close();
      return LoadStatus::kDamaged;
    }
    caller->Records.push_back(m);
  }
  f.Close();
  if (caller->Records.empty()) return LoadStatus::kDamaged;
  caller->Mail = caller->Records.front();
  return LoadStatus::kLoaded;
}

namespace {

// The user index of the data file in place, left under its temporary name;
// while the temporary data file stands it may be unfinished.
bool PendingUserIndexStands(const std::string& output_path) {
  return dos::IsPlainFile(output_path + kPendingUserIndexFile) &&
         !dos::Exists(output_path + kPendingDataIndexFile);
}

}  // namespace

bool LookUpCallerMail(const std::string& output_path, CallerMail* caller) {
  const std::string lock_path = output_path + "\\" + indexer::kWriterLockFileName;
  const int64_t give_up_at = NowMs() + kWriterWaitMs;
  int64_t pause_ms = 1;
  bool found_shown = false;
  for (int attempt = 0;; ++attempt) {
    // Whether a writer was at work while this attempt read the pair: one
    // that ends between the read and the look after it leaves a whole pair.
    const bool writer_before = attempt > 0 && dos::LockIsHeld(lock_path);
    LookupStatus found = LookUpUser(output_path, caller);
    if (found == LookupStatus::kMissing)
      EndWithMessage("Data Files Missing", rt::kStrictIndexUnusable);
    if (found == LookupStatus::kNotFound) {
      // A run cut between its renames: a caller with mail only since the
      // old user index is in the pending one alone.
      if (PendingUserIndexStands(output_path)) {
        const bool loaded =
            LookUpUserIn(output_path + kPendingUserIndexFile, caller) == LookupStatus::kFound &&
            LoadDataIndex(output_path, caller) == LoadStatus::kLoaded;
        if (dos::LockIsHeld(lock_path) && NowMs() < give_up_at) continue;
        if (loaded) {
          if (!found_shown) con::WriteLine("Found");
          return true;
        }
      }
      if (!found_shown) con::WriteLine("NOT Found");
      return false;
    }
    if (!found_shown) con::WriteLine("Found");
    found_shown = true;
    LoadStatus loaded = LoadDataIndex(output_path, caller);
    if (loaded == LoadStatus::kLoaded) return true;
    if (loaded == LoadStatus::kMissing) {
      con::WriteLine("Data File Missing");
      dos::WriteFailureLine(0, "Data File Missing");
      rt::EndProgram(99);
    }
    // The first mismatch is most often a writer between its two renames:
    // read once more at once.
    if (attempt == 0) continue;
    // A writer at work puts a whole pair in place within moments of its
    // first rename; until then nothing of its temporary files may be
    // trusted.  The caller only looks at the lock and never waits on it:
    // the writer may go on holding it for a long scan after the renames.
    if (writer_before || dos::LockIsHeld(lock_path)) {
      if (NowMs() >= give_up_at) EndDamaged(output_path);
      rt::CheckBreak();
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      if (pause_ms < 25) pause_ms *= 2;
      continue;
    }
    // No writer: the user index that belongs to this data file may wait
    // under its temporary name, left by a run cut between its renames.
    // What is read counts only if no writer started meanwhile.
    if (PendingUserIndexStands(output_path)) {
      found = LookUpUserIn(output_path + kPendingUserIndexFile, caller);
      const bool loaded_pending = found == LookupStatus::kFound &&
                                  LoadDataIndex(output_path, caller) == LoadStatus::kLoaded;
      if (dos::LockIsHeld(lock_path)) continue;
      if (found == LookupStatus::kNotFound) return false;
      if (loaded_pending) return true;
    }
    EndDamaged(output_path);
  }
}

}  // namespace getmail
