// SPDX-License-Identifier: MIT
#include "tools/index_report.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/config_block.h"
#include "getmail/caller_lookup.h"
#include "getmail/own_mail.h"
#include "indexer/error_sites.h"
#include "indexer/index_files.h"
#include "indexer/index_records.h"
#include "indexer/load_area_table.h"
#include "indexer/load_user_table.h"
#include "indexer/opus_files.h"
#include "indexer/scan_area.h"
#include "indexer/tables.h"
#include "platform/bulk_read/read_ahead.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"
#include "tools/display_render.h"

namespace tools {

namespace {

using indexer::kMarkOffset;
using indexer::kMaxArea;

// Columns of the message rows; with the blanks between them 79 in all.
constexpr size_t kAreaWidth = 4, kNumberWidth = 5, kFromWidth = 16, kSubjectWidth = 17;
// The near misses' addressee column, quoted; the reason takes at most 27.
constexpr size_t kAddresseeWidth = 39;
// Columns of the index rows; the areas and numbers take the rest, wrapped.
constexpr size_t kUserWidth = 5, kNameWidth = 30, kCountWidth = 4;
constexpr size_t kAreasColumn = kUserWidth + 2 + kNameWidth + 1 + kCountWidth + 2;
constexpr size_t kLineWidth = 79;
// A name field's width: a longer name matches nobody.
constexpr size_t kNameSize = indexer::kNameSize;

// bytes as they can go to a terminal (control bytes as ^X), cut to at
// most width columns; *used gets the columns taken.
std::string Clipped(std::string_view bytes, size_t width, size_t* used = nullptr) {
  std::string out;
  size_t n = 0;
  for (char c : bytes) {
    const std::string glyph = SafeGlyph(static_cast<unsigned char>(c));
    const size_t columns = glyph[0] == '^' && glyph.size() == 2 ? 2 : 1;
    if (n + columns > width) break;
    out += glyph;
    n += columns;
  }
  if (used != nullptr) *used = n;
  return out;
}

// As Clipped, padded to width.
std::string Cell(std::string_view bytes, size_t width) {
  size_t used = 0;
  std::string out = Clipped(bytes, width, &used);
  out.append(width - used, ' ');
  return out;
}

// "1 message", "3 messages".
std::string Counted(size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// text in lines of at most width columns, broken after a comma or at a
// blank where it can be.
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (text.size() - at > width) {
    size_t cut = std::string::npos;
    for (size_t k = at + width; k > at; --k) {
      if (text[k] == ' ' || text[k - 1] == ',') {
        cut = k;
        break;
      }
    }
    if (cut == std::string::npos) cut = at + width;
    std::string line = text.substr(at, cut - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    at = cut;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  if (at < text.size() || lines.empty()) lines.push_back(text.substr(at));
  return lines;
}

// A listing name whose number the scan never reaches: digits only, no
// leading zero (that is no file of any number), and above 9,998.
bool NumberPast(const std::string& name) {
  if (name.size() <= 4 || name[0] == '0') return false;
  const std::string_view digits = std::string_view(name).substr(0, name.size() - 4);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // Without a leading zero, the longer number is the larger; of two as
  // long, the one that sorts later.  (Read for each of the board's files.)
  static_assert(indexer::kMaxMsgNo == 9998);
  return digits.size() > 4 || (digits.size() == 4 && digits > "9998");
}

// The names of every user but those named as the name asked about, to
// tell whether an addressee is as near, or nearer, to someone else.  Made
// once, at the first near miss.
std::unique_ptr<NearerNames> OtherUsersThan(std::string_view name) {
  std::vector<std::string_view> others;
  for (int u = 1; u <= indexer::UserCount; ++u) {
    const std::string_view other = indexer::UserTable[static_cast<size_t>(u)].NameText();
    if (other != name) others.push_back(other);
  }
  return std::make_unique<NearerNames>(others);
}

// What the examination of one name keeps while it walks the areas.
struct Walk {
  std::string_view name;
  NameReport* report;
  const getmail::MailRecord* listed;  // the caller's list; null: none
  bool list_full = false;
  std::array<bool, kMaxArea + 1> indexed{};
  std::array<int, kMaxArea + 1> high{};
  int unreadable = 0;
  int to_all_left_out = 0;
  Levelled levelled{};  // the name's
  std::unique_ptr<NearerNames> others{};
  // Addressee -> its nearness to the name and whether another user's name
  // is as near (kNone: not listed), for the addressees seen near.
  std::unordered_map<std::string, std::pair<Nearness, bool>> seen_near{};

  void NoteNearMiss(int area, const std::string& file, std::string_view addressee) {
    if (!MayBeNear(addressee, levelled.Bare())) return;
    auto at = seen_near.find(std::string(addressee));
    if (at == seen_near.end()) {
      std::pair<Nearness, bool> verdict{};
      // Mail to another user is theirs, however near it is to the name.
      if (indexer::FirstUserNamed(addressee) == 0) {
        const Levelled la = Level(addressee);
        const Nearness near = NearnessOfLevelled(addressee, la, name, levelled);
        if (near.kind != NearMiss::kNone) {
          if (!others) others = OtherUsersThan(name);
          const int other = others->NearestRank(la);
          if (other >= near.Rank()) verdict = {near, other == near.Rank()};
        }
      }
      at = seen_near.emplace(std::string(addressee), verdict).first;
    }
    if (at->second.first.kind == NearMiss::kNone) return;
    NearMissMessage m;
    m.area = area;
    m.number = file.substr(0, file.size() - 4);
    m.addressee = std::string(addressee);
    m.why = at->second.first;
    m.as_near_another = at->second.second;
    report->near_misses.push_back(std::move(m));
  }

  bool Listed(int area, int number, bool* marked) const {
    if (listed == nullptr || number < 1) return false;
    for (int k = 0; k < listed->MsgCount && k < indexer::kMaxRecordMsgs; ++k) {
      if (listed->AreaNos[k] != area) continue;
      const int stored = listed->MsgNos[k];
      if (stored == number || stored == number + kMarkOffset) {
        *marked = stored > kMarkOffset;
        return true;
      }
    }
    return false;
  }

  // number: 0 for a file the scan never reaches.
  Listing Decide(int area, int number, const indexer::MsgHeader& h, bool all_users,
                 bool* marked) const {
    const config::ConfigBlock& cfg = config::Config;
    if (Listed(area, number, marked)) return Listing::kListed;
    if (report->users.empty()) return Listing::kNoSuchUser;
    if (!indexer::AreaSelected(area)) return Listing::kAreaNotSelected;
    if (number == 0) return Listing::kNumberPast;
    if (!all_users) {
      if (cfg.CheckRcvdMail && indexer::IsReceived(h)) return Listing::kReceived;
      const int to = indexer::PersonalRecipient(area, h);
      if (to == 0) return Listing::kAboveLevel;
      if (report->listed_user != 0 && to != report->listed_user) return Listing::kSameNameFirst;
    }
    if (!indexed[static_cast<size_t>(area)] || number > high[static_cast<size_t>(area)])
      return Listing::kAfterIndexRun;
    if (list_full) return Listing::kListFull;
    return Listing::kNotIndexed;
  }

  void Examine(int area, const std::string& file, int number) {
    // Output comes only at the end: Ctrl-Break is looked at here.
    rt::CheckBreak();
    dos::File f;
    indexer::MsgHeader h;
    std::memset(&h, 0, sizeof h);
    size_t got = 0;
    if (f.OpenRead(file) != 0) {
      ++unreadable;
      return;
    }
    const uint16_t rc = f.Read(&h, indexer::kIndexedHeaderBytes, &got);
    f.Close();
    if (rc != 0) {
      ++unreadable;
      return;
    }
    const config::ConfigBlock& cfg = config::Config;
    const bool personal = indexer::FieldText(h.toUserName) == name;
    const bool all_users = !personal && indexer::IsAllUsers(h);
    if (all_users && !cfg.EnableToAll) ++to_all_left_out;
    if (!personal && !all_users) NoteNearMiss(area, file, indexer::FieldText(h.toUserName));
    if (!personal && !(all_users && cfg.EnableToAll)) return;
    NamedMessage m;
    m.area = area;
    m.number = file.substr(0, file.size() - 4);
    m.from = indexer::FieldText(h.fromUserName);
    m.subject = indexer::FieldText(h.subject);
    m.all_users = all_users;
    m.listing = Decide(area, number, h, all_users, &m.marked);
    report->messages.push_back(std::move(m));
  }
};

// The caller's list for a caller of this name, as the get-mail lookup makes
// it from the index files.
void LookUpList(std::string_view name, getmail::CallerMail* caller, NameReport* report,
                bool* list_full) {
  const std::string output_path = config::Config.OutputPath.Get();
  uint8_t field[indexer::kNameSize] = {};
  std::memcpy(field, name.data(), std::min(name.size(), sizeof field));
  const indexer::UserKey key = indexer::KeyOf(field);
  caller->CallerName.assign(reinterpret_cast<const char*>(key.data()), key.size());
  caller->Name = std::string(name);
  switch (getmail::LookUpUser(output_path, caller)) {
    case getmail::LookupStatus::kMissing: report->index = IndexState::kMissing; return;
    case getmail::LookupStatus::kNotFound: report->index = IndexState::kNotFound; return;
    case getmail::LookupStatus::kFound: break;
  }
  switch (getmail::LoadDataIndex(output_path, caller)) {
    case getmail::LoadStatus::kMissing: report->index = IndexState::kMissing; return;
    case getmail::LoadStatus::kDamaged: report->index = IndexState::kDamaged; return;
    case getmail::LoadStatus::kLoaded: break;
  }
  getmail::KeepOwnMail(false, caller);
  report->index = IndexState::kFound;
  report->listed_user = caller->UserNo;
  report->listed_count = caller->Mail.MsgCount;
  for (const getmail::MailRecord& r : caller->Records)
    if (r.UserNo == caller->UserNo) *list_full = r.MsgCount >= indexer::kMaxRecordMsgs;
}

}  // namespace

std::string ListingText(Listing listing) {
  switch (listing) {
    case Listing::kListed: return "listed";
    case Listing::kNoSuchUser: return "name not in the user file";
    case Listing::kAreaNotSelected: return "area not selected";
    case Listing::kNumberPast: return "number past 9,998";
    case Listing::kReceived: return "received";
    case Listing::kAboveLevel: return "area above the user's level";
    case Listing::kSameNameFirst: return "another user of same name first";
    case Listing::kAfterIndexRun: return "written after the last index run";
    case Listing::kListFull: return "list full: 50 messages at most";
    case Listing::kNotIndexed: return "not in the index: COMPILE anew";
  }
  return {};
}

NameReport ExamineName(std::string_view name) {
  NameReport report;
  report.name = std::string(name);
  report.to_all = config::Config.EnableToAll != 0;
  const std::string start = dos::GetCurrentDir();
  indexer::ResetTables();
  indexer::LoadUserTable();
  for (int u = indexer::FirstUserNamed(name); u != 0; u = indexer::NextUserNamed(u))
    report.users.push_back(u);

  getmail::CallerMail caller;
  Walk walk{name, &report, nullptr};
  walk.levelled = Level(name);
  LookUpList(name, &caller, &report, &walk.list_full);
  if (report.index == IndexState::kFound) walk.listed = &caller.Mail;
  // As UPDATE reads them: a later record of an area stands for it.
  for (const indexer::AreaRecord& r : indexer::PeekAreaRecords()) {
    walk.indexed[static_cast<size_t>(r.AreaNo)] = true;
    walk.high[static_cast<size_t>(r.AreaNo)] = r.HighMsg;
  }

  indexer::LoadAreaTable();
  std::vector<std::string> names;
  dos::ReadPlan plan;
  for (int a = 1; a <= kMaxArea; ++a) {
    const indexer::AreaSlot& slot = indexer::AreaTable[static_cast<size_t>(a)];
    if (slot.MsgPath.empty()) continue;
    if (dos::ChangeDir(slot.MsgPath) != 0) {
      report.notes.push_back("Area " + std::to_string(a) + ": " + Clipped(slot.MsgPath, 40) +
                             " is missing, not scanned.");
      continue;
    }
    rt::Strict(dos::ListPlainFiles("*.MSG", &names), indexer::sites::kMessageList);
    indexer::PlanMessageReads(names, 1, &plan);
    for (size_t k = 0; k < plan.files.size(); ++k)
      walk.Examine(a, names[plan.files[k]], plan.tags[k]);
    std::vector<std::string> past;
    for (const std::string& n : names)
      if (NumberPast(n)) past.push_back(n);
    std::sort(past.begin(), past.end(), [](const std::string& x, const std::string& y) {
      return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    for (const std::string& n : past) walk.Examine(a, n, 0);
  }
  rt::Strict(dos::ChangeDir(start), indexer::sites::kCompileBackToStart);
  if (walk.unreadable > 0)
    report.notes.push_back(Counted(walk.unreadable, "message file") +
                           " could not be read; COMPILE passes over them too.");
  if (walk.to_all_left_out > 0)
    report.notes.push_back(Counted(walk.to_all_left_out, "message") +
                           " to All-Users left out: EnableToAll is off.");
  return report;
}

namespace {

// The addressee in quotes, so that blanks at its ends show, padded to its
// column; one too long for it is cut, without the closing quote and with
// "...".
std::string QuotedAddressee(std::string_view addressee) {
  size_t used = 0;
  std::string whole = Clipped(addressee, kAddresseeWidth - 2, &used);
  if (whole.size() == SafeText(addressee).size()) {
    whole = "\"" + whole + "\"";
  } else {
    whole = "\"" + Clipped(addressee, kAddresseeWidth - 4, &used) + "...";
    used += 2;  // the dots beyond the quotes' room
  }
  return whole + std::string(kAddresseeWidth - 2 - used, ' ');
}

std::string FormatNearMisses(const std::vector<NearMissMessage>& near_misses) {
  if (near_misses.empty()) return "No message is addressed to a near miss of that name.\n";
  std::string out = "\nNear misses: mail to a name like that one, which reaches no user\n";
  out += Trimmed(RightAligned("Area", kAreaWidth) + " " + RightAligned("Msg", kNumberWidth) + "  " +
                 Cell("Addressee as written", kAddresseeWidth) + " Why it was not taken");
  bool any_as_near = false;
  for (const NearMissMessage& m : near_misses) {
    any_as_near = any_as_near || m.as_near_another;
    const std::string number =
        m.number.size() > kNumberWidth ? m.number.substr(0, kNumberWidth - 1) + "+" : m.number;
    const std::string addressee = QuotedAddressee(m.addressee);
    out += Trimmed(RightAligned(std::to_string(m.area), kAreaWidth) + " " +
                   RightAligned(number, kNumberWidth) + (m.as_near_another ? "= " : "  ") +
                   addressee + " " + NearMissText(m.why));
  }
  if (any_as_near) out += "= another user's name is as near: the mail may be theirs\n";
  return out;
}

}  // namespace

std::string FormatNameReport(const NameReport& r) {
  std::string out = "Mail on the board for \"" + Clipped(r.name, kNameSize) + "\"\n";
  if (r.to_all) out += "All-Users mail counts too: EnableToAll is on.\n";
  if (r.users.empty()) {
    out += "No user of that name in the user file.\n";
  } else {
    std::string users = r.users.size() == 1 ? "User of that name: #" : "Users of that name: #";
    for (size_t i = 0; i < r.users.size(); ++i)
      users += (i == 0 ? "" : ", #") + std::to_string(r.users[i]);
    if (r.users.size() > 1) users += "; a mail goes to the first who may read its area";
    for (const std::string& line : Wrapped(users, kLineWidth)) out += line + "\n";
  }
  switch (r.index) {
    case IndexState::kMissing:
      out += "No index yet (VL3_USER.BBS or VL3_Data.BBS missing): run vl3 COMPILE.\n";
      break;
    case IndexState::kDamaged:
      out += "The index files do not pair (an index run at work?): try again, or COMPILE.\n";
      break;
    case IndexState::kNotFound:
      out += "The caller's list: no mail (the name's key is not in VL3_USER.BBS).\n";
      break;
    case IndexState::kFound:
      out += "The caller's list: the mail record of user #" + std::to_string(r.listed_user) + ", " +
             Counted(static_cast<size_t>(r.listed_count), "message") + ".\n";
      break;
  }
  out += "\n";
  if (r.messages.empty()) {
    out += "Not one message on the board is addressed to that name.\n";
  } else {
    out +=
        Trimmed(RightAligned("Area", kAreaWidth) + " " + RightAligned("Msg", kNumberWidth) + "  " +
                Cell("From", kFromWidth) + " " + Cell("Subject", kSubjectWidth) + " Caller's list");
    bool any_to_all = false;
    for (const NamedMessage& m : r.messages) {
      any_to_all = any_to_all || m.all_users;
      const std::string number =
          m.number.size() > kNumberWidth ? m.number.substr(0, kNumberWidth - 1) + "+" : m.number;
      out += Trimmed(RightAligned(std::to_string(m.area), kAreaWidth) + " " +
                     RightAligned(number, kNumberWidth) + (m.all_users ? "* " : "  ") +
                     Cell(m.from, kFromWidth) + " " + Cell(m.subject, kSubjectWidth) + " " +
                     (m.marked ? "listed as r" + m.number : ListingText(m.listing)));
    }
    if (any_to_all) out += "* to All-Users\n";
  }
  out += FormatNearMisses(r.near_misses);
  for (const std::string& note : r.notes) out += note + "\n";
  return out;
}

std::string AreasAndNumbers(const std::vector<std::pair<int, int>>& entries) {
  std::vector<bool> done(entries.size(), false);
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (done[i]) continue;
    const int area = entries[i].first;
    out += (out.empty() ? "#" : "  #") + std::to_string(area) + ":";
    char sep = ' ';
    for (size_t j = i; j < entries.size(); ++j) {
      if (done[j] || entries[j].first != area) continue;
      done[j] = true;
      const int stored = entries[j].second;
      out += sep;
      out += stored > kMarkOffset ? "r" + std::to_string(stored - kMarkOffset)
                                  : std::to_string(stored);
      sep = ',';
    }
  }
  return out;
}

namespace {

template <typename Record>
std::vector<Record> ReadRecords(const std::string& path, uint16_t read_site, bool* missing) {
  dos::File f;
  std::vector<Record> records;
  if (f.OpenRead(path) != 0) {
    *missing = true;
    return records;
  }
  uint64_t size = 0;
  rt::Strict(f.Size(&size), read_site);
  // A short last record is no record.
  records.resize(static_cast<size_t>(size / sizeof(Record)));
  rt::Strict(f.ReadExact(records.data(), records.size() * sizeof(Record)), read_site);
  f.Close();
  return records;
}

}  // namespace

IndexTable ReadIndexTable() {
  IndexTable table;
  indexer::ResetTables();
  indexer::LoadUserTable();
  bool missing = false;
  const auto users = ReadRecords<indexer::UserIndexRecord>(
      indexer::IndexFilePath(indexer::kUserFileName), indexer::sites::kUserIndexRead, &missing);
  const auto data = ReadRecords<indexer::MailRecord>(indexer::IndexFilePath(indexer::kDataFileName),
                                                     indexer::sites::kDataRead, &missing);
  if (missing) {
    table.state = IndexState::kMissing;
    return table;
  }
  // The area records up to the end record, which a MailRecord read shows
  // as a UserNo of 9999 (HighMsg lies where UserNo does).
  size_t end = 0;
  while (end < data.size() && data[end].UserNo != indexer::kEndMark) ++end;
  if (end == data.size()) {
    table.state = IndexState::kDamaged;
    return table;
  }
  table.areas = static_cast<int>(end);
  for (const indexer::UserIndexRecord& x : users) {
    IndexRow row;
    row.user_no = x.UserNo;
    const indexer::UserKey key = indexer::KeyOf(reinterpret_cast<const uint8_t*>(x.UserKey.chars));
    const int u = x.UserNo;
    if (u >= 1 && u <= indexer::UserCount &&
        indexer::UserTable[static_cast<size_t>(u)].UserKey == key) {
      row.name = indexer::UserTable[static_cast<size_t>(u)].NameText();
    } else {
      row.name = indexer::FieldText(key.data(), key.size());
      row.name_from_key = true;
    }
    const int rec = x.RecNo;
    if (rec <= static_cast<int>(end) || static_cast<size_t>(rec) >= data.size() ||
        data[static_cast<size_t>(rec)].UserNo != x.UserNo ||
        data[static_cast<size_t>(rec)].MsgCount < 0 ||
        data[static_cast<size_t>(rec)].MsgCount > indexer::kMaxRecordMsgs) {
      row.damaged = true;
    } else {
      const indexer::MailRecord& m = data[static_cast<size_t>(rec)];
      row.count = m.MsgCount;
      for (int k = 0; k < m.MsgCount; ++k) row.entries.emplace_back(m.AreaNos[k], m.MsgNos[k]);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::string FormatIndexTable(const IndexTable& t) {
  if (t.state == IndexState::kMissing)
    return "No index yet (VL3_USER.BBS or VL3_Data.BBS missing): run vl3 COMPILE.\n";
  if (t.state == IndexState::kDamaged)
    return "VL3_Data.BBS has no end record: the index is damaged; run vl3 COMPILE.\n";
  std::string out = "The index: " + Counted(static_cast<size_t>(t.areas), "area") + ", " +
                    Counted(t.rows.size(), "record") + " of users with mail\n";
  if (t.rows.empty()) return out;
  out += "\n" + Trimmed(RightAligned("User", kUserWidth) + "  " + Cell("Name", kNameWidth) + " " +
                        RightAligned("Msgs", kCountWidth) + "  Areas and messages");
  bool any_key = false;
  for (const IndexRow& row : t.rows) {
    any_key = any_key || row.name_from_key;
    const std::string name = row.name_from_key ? row.name + "?" : row.name;
    const std::string lead = RightAligned(std::to_string(row.user_no), kUserWidth) + "  " +
                             Cell(name, kNameWidth) + " " +
                             RightAligned(std::to_string(row.count), kCountWidth) + "  ";
    const std::string areas =
        row.damaged ? "no mail record of this user there" : AreasAndNumbers(row.entries);
    const std::vector<std::string> lines = Wrapped(areas, kLineWidth - kAreasColumn);
    for (size_t i = 0; i < lines.size(); ++i)
      out += Trimmed((i == 0 ? lead : std::string(kAreasColumn, ' ')) + lines[i]);
  }
  if (any_key) out += "?: the user file names someone else there; the name is the index's key.\n";
  return out;
}

}  // namespace tools
