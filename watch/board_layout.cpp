// SPDX-License-Identifier: MIT
#include "watch/board_layout.h"

#include <cstring>
#include <map>

#include "indexer/opus_files.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/program_file/program_block.h"

namespace watch {

namespace {

// A user file larger than this is not a user file; the rest is not read.
constexpr size_t kMaxUsers = 65536;

bool InList(const config::ConfigBlock& s, int area) {
  for (size_t i = 0; i < s.AreaList.Length(); ++i)
    if (static_cast<uint8_t>(s.AreaList.chars[i]) == area) return true;
  return false;
}

size_t LastSeparator(const std::string& p) {
  size_t at = p.find_last_of("\\/");
  if (at == std::string::npos && p.size() >= 2 && p[1] == ':') return 1;
  return at;
}

}  // namespace

uint16_t LoadBoardLayout(const std::string& vl3_program, BoardLayout* layout) {
  BoardLayout l;
  uint16_t rc =
      dos::ReadProgramBlock(vl3_program, config::kConfigSection, &l.settings, sizeof l.settings);
  if (rc != 0) return rc;
  l.user_file = l.settings.UserFile.Get() + ".BBS";
  l.system_path = l.settings.SystemPath.Get();
  l.output_path = l.settings.OutputPath.Get();
  *layout = std::move(l);
  return 0;
}

uint16_t ReadAreaTable(const BoardLayout& layout, AreaTable* table) {
  std::string host_dir;
  uint16_t rc = dos::ResolvePath(layout.system_path, &host_dir);
  if (rc != 0) return rc;
  std::map<int, AreaSlot> slots;
  dos::SearchRec rec;
  for (uint16_t more = dos::FindFirstEntry(host_dir + "/SYSTEM*.BBS", 0, &rec); more == 0;
       more = dos::FindNextEntry(&rec)) {
    dos::File f;
    if (f.OpenRead(host_dir + "/" + rec.name) != 0) continue;
    indexer::OpusAreaRecord r;
    std::memset(&r, 0, sizeof r);
    size_t got = 0;
    f.Read(&r, sizeof r, &got);
    f.Close();
    const int number = indexer::AreaNumberFromName(rec.name);
    AreaSlot slot{number, indexer::AreaMsgPath(r), r.Privilege};
    if (slot.msg_path.empty())
      slots.erase(number);
    else
      slots[number] = slot;
  }
  table->slots.clear();
  for (auto& [n, s] : slots) table->slots.push_back(s);
  return 0;
}

std::vector<AreaSlot> ScannedAreas(const BoardLayout& layout, const AreaTable& table) {
  std::vector<AreaSlot> out;
  const config::ConfigBlock& s = layout.settings;
  for (const AreaSlot& a : table.slots) {
    if (a.number < 1 || a.number > 99 || a.msg_path.empty()) continue;
    if (s.IncludeAreas != 0 && !InList(s, a.number)) continue;
    if (s.ExcludeAreas != 0 && InList(s, a.number)) continue;
    out.push_back(a);
  }
  return out;
}

uint16_t ReadUserNames(const BoardLayout& layout, std::vector<UserName>* keys) {
  dos::File f;
  uint16_t rc = f.OpenRead(layout.user_file);
  if (rc != 0) return rc;
  keys->clear();
  indexer::OpusUserRecord r;
  while (keys->size() < kMaxUsers) {
    std::memset(&r, 0, sizeof r);
    size_t got = 0;
    rc = f.Read(&r, sizeof r, &got);
    if (rc != 0) return rc;
    if (got == 0) break;
    keys->emplace_back(indexer::FieldText(r.Name));
  }
  return f.Close();
}

bool IndexFilesPresent(const BoardLayout& layout) {
  std::string host;
  return dos::ResolvePath(layout.output_path + "\\VL3_Data.BBS", &host) == 0 &&
         dos::ResolvePath(layout.output_path + "\\VL3_USER.BBS", &host) == 0;
}

std::string DosDirectoryOf(const std::string& dos_path) {
  size_t at = LastSeparator(dos_path);
  if (at == std::string::npos) return ".";
  if (at == 0) return dos_path.substr(0, 1);
  // "C:\USER.BBS" -> "C:\", "C:USER.BBS" -> "C:"
  if (at == 2 && dos_path[1] == ':') return dos_path.substr(0, 3);
  if (at == 1 && dos_path[1] == ':') return dos_path.substr(0, 2);
  return dos_path.substr(0, at);
}

std::string DosNameOf(const std::string& dos_path) {
  size_t at = LastSeparator(dos_path);
  return at == std::string::npos ? dos_path : dos_path.substr(at + 1);
}

}  // namespace watch
