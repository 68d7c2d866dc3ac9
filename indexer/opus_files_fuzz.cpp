// SPDX-License-Identifier: MIT
// The readers of the board's files on the indexer's side: the user file,
// the area files SYSTEMnn.BBS and the headers of stored messages, each run
// as COMPILE runs it on files made from the input.  The first byte picks
// the reader and the settings; the rest is cut into files at "-8<-".
#include <cstring>
#include <string>

#include "config/config_block.h"
#include "fuzz/fuzz_support.h"
#include "indexer/load_area_table.h"
#include "indexer/load_user_table.h"
#include "indexer/opus_files.h"
#include "indexer/scan_area.h"
#include "indexer/tables.h"
#include "platform/dos/dos_dir.h"

using namespace fuzzsupport;

namespace {

// Both parsers must turn arbitrary bytes into a usable number: area numbers index AreaTable, which
// has kMaxArea + 1 slots, and message numbers size the scratch list in PlanMessageReads.
void Names(std::string_view bytes) {
  std::string name(bytes.substr(0, 64));
  const int area = indexer::AreaNumberFromName(name);
  Require(area >= 0 && area <= indexer::kMaxArea, "area number of a file name within 0..99");
  const int msg = indexer::MsgNumberFromName(name);
  Require(msg >= 0 && msg <= indexer::kMaxMsgNo, "message number of a file name within 0..9998");
}

void UserFile(std::string_view bytes) {
  const std::string dir = Scratch() + "/users";
  MakeHostDir(dir);
  WriteHostFile(dir + "/USER.BBS", bytes);
  config::Config.UserFile.Set(dir + "/USER");
  // Guarded gives -1 when the call simply returns, otherwise the code the run ended with.
  const int code = Guarded([] { indexer::LoadUserTable(); });
  // Rounds up, so 180 bytes make one user, 181 make two and an empty file none.
  const size_t records = (bytes.size() + 179) / 180;
  if (records > static_cast<size_t>(indexer::kMaxUsers)) {
    Require(code == 0, "a user file over 32,767 users aborts");
    return;
  }
  Require(code == -1, "a readable user file loads");
  Require(indexer::UserCount == static_cast<int>(records),
          "one user per 180 bytes, a partial one too");
  if (records > 0) {
    // A record cut short counts as if padded with zeros: a 10-byte file gives one user with a name
    // of at most 10 bytes.
    uint8_t first[36] = {};
    std::memcpy(first, bytes.data(), bytes.size() < 36 ? bytes.size() : 36);
    const std::string_view name = indexer::FieldText(first);
    Require(indexer::UserTable[1].NameText() == name,
            "the name ends at its NUL or the field's end");
    uint8_t key[12] = {};
    std::memcpy(key, name.data(), name.size() < 12 ? name.size() : 12);
    Require(std::memcmp(indexer::UserTable[1].UserKey.data(), key, 12) == 0,
            "the key is the name's first 12 bytes, zeros after its NUL");
  }
}

void AreaFiles(const std::vector<std::string_view>& files) {
  const std::string dir = Scratch() + "/areas";
  MakeHostDir(dir);
  // One digit, two digits, lower case and no number at all; the check on short files counts all
  // four alike.
  static const char* const kNames[] = {"SYSTEM1.BBS", "system07.bbs", "SYSTEM42.BBS", "SYSTEM.BBS"};
  for (size_t i = 0; i < 4; ++i) WriteHostFile(dir + "/" + kNames[i], files[i]);
  config::Config.SystemPath.Set(dir);
  const int code = Guarded([] { indexer::LoadAreaTable(); });
  bool short_file = false;
  for (size_t i = 0; i < 4; ++i) short_file |= files[i].size() < sizeof(indexer::OpusAreaRecord);
  Require(short_file ? code == 100 : code == -1,
          "an area file shorter than 45 bytes is a read error");
  // Holds after a read error too: slots not filled by then still have the empty path from
  // ResetTables.
  for (const indexer::AreaSlot& slot : indexer::AreaTable) {
    Require(slot.MsgPath.size() <= 38,
            "an area path fits its field without terminator and backslash");
    Require(slot.MsgPath.find('\0') == std::string::npos, "no NUL in an area path");
  }
}

// Bits 2 to 4 of flags switch the settings and bits 5 to 7 give the area level. The whole byte is
// also user 1's privilege, so with CheckPrivilege on only 0xFE (level 0 against area level 7)
// shuts that user out.
void Messages(uint8_t flags, const std::vector<std::string_view>& files) {
  const std::string dir = Scratch() + "/msgs";
  MakeHostDir(dir);
  for (size_t i = 0; i < 4; ++i)
    WriteHostFile(dir + "/" + std::to_string(i + 1) + ".MSG", files[i]);
  config::Config.CheckRcvdMail = (flags >> 2) & 1;
  config::Config.CheckPrivilege = (flags >> 3) & 1;
  config::Config.EnableToAll = (flags >> 4) & 1;
  // Two users: the addressee of the first message and one other.
  std::string first(files[0].substr(0, 72));
  // Pads a short message with zeros, as the scan does with its header, and keeps the copy of the
  // name field within bounds.
  first.resize(72, '\0');
  indexer::OpusUserRecord user{};
  std::memcpy(user.Name, first.data() + 36, sizeof user.Name);
  user.Privilege = flags;
  indexer::AddUser(user);
  indexer::OpusUserRecord sysop{};
  std::memcpy(sysop.Name, "Sysop", 5);
  indexer::AddUser(sysop);
  // Must follow both AddUser calls: MatchMessage finds users only through this index.
  indexer::IndexUserNames();
  indexer::AreaTable[1].MsgPath = dir;
  indexer::AreaTable[1].AreaLevel = static_cast<int16_t>(flags >> 5);
  const int code = Guarded([&] {
    // ScanArea lists the current directory and does not look at MsgPath, so the change comes
    // first.
    Require(dos::ChangeDir(dir) == 0, "message directory entered");
    indexer::ScanArea(1, 1);
  });
  Require(code == -1, "readable message files scan without an ending");
  Require(indexer::AreaTable[1].HighMsg == 4, "the highest number is the top file");
  for (int32_t i = 0; i + 1 < indexer::MailCount; ++i) {
    const indexer::MailEntry& e = indexer::MailTable[static_cast<size_t>(i)];
    Require(e.UserNo == 1 || e.UserNo == 2, "mail only for users of the table");
    Require(e.AreaNo == 1, "mail only in the scanned area");
    // With CheckRcvdMail off MatchMessage adds kMarkOffset to the number, while entries from
    // MatchAllUsers stay plain; both must come down to 1..4.
    const int n = e.MsgNo > indexer::kMarkOffset ? e.MsgNo - indexer::kMarkOffset : e.MsgNo;
    Require(n >= 1 && n <= 4, "mail only for messages that exist");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FreshRun();
  config::Config = config::InitialConfig();
  // The tables are globals that outlive one input; without this, users of the previous input would
  // stay and new ones be numbered after them.
  indexer::ResetTables();
  const uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (flags & 3) {
    case 0: UserFile(rest); break;
    case 1: AreaFiles(Parts(data + 1, size - 1, 4)); break;
    case 2: Messages(flags, Parts(data + 1, size - 1, 4)); break;
    default: Names(rest); break;
  }
  return 0;
}
