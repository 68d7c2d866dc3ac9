// SPDX-License-Identifier: MIT
// The UPDATE-side reader of VL3_Data.BBS on a data file made from the
// input.  A file it accepts must come back unchanged through the writer
// once the writer has laid it out, and the user index written beside it
// must point every RecNo at a mail record of the same user.  Then the
// received-mail refresh runs over the tables read, for the user the first
// two bytes of the input name, with a message file of the input in every
// area directory the data file names below the scratch directory.
#include <cstring>
#include <string>

#include "config/config_block.h"
#include "fuzz/fuzz_support.h"
#include "indexer/index_files.h"
#include "indexer/tables.h"
#include "indexer/update.h"
#include "platform/dos/dos_dir.h"

using namespace fuzzsupport;

namespace {

const std::string& Dir() {
  static const std::string dir = ScratchDir("index");
  return dir;
}

// The area directories and the last-caller file, apart from the index
// files: an area named after one of those would take its name away from
// every later input.
const std::string& AreasDir() {
  static const std::string dir = ScratchDir("areas");
  return dir;
}

bool IsHostDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the data file as UPDATE does; true when it was accepted.
bool Read() {
  indexer::ResetTables();
  const int code = Guarded([] { indexer::ReadIndexFiles(); });
  Require(code == -1 || code == 0, "a damaged data file aborts, nothing else");
  if (code != -1) return false;
  for (int32_t i = 0; i + 1 < indexer::MailCount; ++i) {
    const indexer::MailEntry& e = indexer::MailTable[static_cast<size_t>(i)];
    Require(e.UserNo >= 1, "entries read belong to a user");
    Require(e.AreaNo >= 1 && e.AreaNo <= indexer::kMaxArea, "entries read lie in an area 1..99");
  }
  for (const indexer::AreaSlot& slot : indexer::AreaTable)
    Require(slot.MsgPath.size() <= 40, "an area path read fits its field");
  // The scan that follows in UPDATE leaves MailCount as the entry count.
  --indexer::MailCount;
  return true;
}

void Write() {
  const int code = Guarded([] { indexer::WriteIndexFiles(); });
  Require(code == -1, "tables read from a data file can be written");
}

void CheckPair(const std::string& data, const std::string& users) {
  Require(data.size() % 154 == 0 && users.size() % 17 == 0, "whole records only");
  for (size_t at = 0; at < users.size(); at += 17) {
    int16_t user_no, rec_no;
    std::memcpy(&user_no, users.data() + at, 2);
    std::memcpy(&rec_no, users.data() + at + 2, 2);
    Require(rec_no >= 1 && static_cast<size_t>(rec_no) * 154 < data.size(),
            "RecNo inside the data file");
    int16_t owner;
    std::memcpy(&owner, data.data() + static_cast<size_t>(rec_no) * 154, 2);
    Require(owner == user_no, "RecNo names a mail record of the same user");
    Require(static_cast<uint8_t>(users[at + 4]) == 12, "a 12-byte key");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshRun();
  config::Config = config::InitialConfig();
  config::Config.OutputPath.Set(Dir());
  const std::string data_path = Dir() + "/VL3_Data.BBS";
  const std::string user_path = Dir() + "/VL3_USER.BBS";
  WriteHostFile(data_path, std::string_view(reinterpret_cast<const char*>(data), size));
  ::unlink(user_path.c_str());
  if (!Read()) return 0;
  Write();
  const std::string first = ReadHostFile(data_path);
  CheckPair(first, ReadHostFile(user_path));
  Require(Read(), "a data file the writer made is read back");
  Write();
  Require(ReadHostFile(data_path) == first, "reading and writing again changes nothing");

  // The refresh: users keyed by their number, the caller named by the
  // last-caller file, the message files all received.
  Require(Read(), "the data file is read once more");
  ++indexer::MailCount;  // as RefreshLastCaller finds it: before the scan's decrement
  indexer::UserCount = indexer::kMaxUsers;
  for (int u = 1; u <= indexer::kMaxUsers; ++u) {
    indexer::UserTable[static_cast<size_t>(u)].UserKey.fill(0);
    indexer::UserTable[static_cast<size_t>(u)].UserKey[0] = static_cast<uint8_t>(u & 0xFF);
    indexer::UserTable[static_cast<size_t>(u)].UserKey[1] = static_cast<uint8_t>(u >> 8);
  }
  std::string last(size >= 2 ? std::string(reinterpret_cast<const char*>(data), 2)
                             : std::string("\1\0", 2));
  last.resize(180, '\0');
  WriteHostFile(AreasDir() + "/LASTUSER.BBS", last);
  std::string received(190, '\0');
  received[186] = 4;
  for (const indexer::AreaSlot& slot : indexer::AreaTable)
    if (!slot.MsgPath.empty() && slot.MsgPath.find('\0') == std::string::npos &&
        slot.MsgPath.find("..") == std::string::npos &&
        slot.MsgPath.find('/') == std::string::npos && slot.MsgPath[0] != '\\' &&
        slot.MsgPath.find(':') == std::string::npos) {
      const std::string dir = AreasDir() + "/" + slot.MsgPath;
      MakeHostDir(dir);
      if (!IsHostDir(dir)) continue;  // the name of the last-caller file
      for (int n = 1; n <= 3; ++n) WriteHostFile(dir + "/" + std::to_string(n) + ".MSG", received);
    }
  indexer::StartDir = AreasDir();
  Require(dos::ChangeDir(AreasDir()) == 0, "scratch directory entered");
  config::Config.CheckRcvdMail = 1;
  const int code = Guarded([] { indexer::RefreshLastCaller(); });
  // An area directory the data file names but the disk lacks (or a drive
  // without a mapping) takes the run-time error path with the DOS code.
  Require(code == -1 || code == 2 || code == 3 || code == 5 || code == 15,
          "the refresh ends, or ends on an area directory it cannot enter");
  for (int32_t i = 0; i + 1 < indexer::MailCount; ++i)
    Require(indexer::MailTable[static_cast<size_t>(i)].UserNo >= 0,
            "the refresh only drops entries");
  return 0;
}
