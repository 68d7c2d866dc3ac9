// SPDX-License-Identifier: MIT
#include "indexer/tables.h"

#include <algorithm>
#include <cstring>

namespace indexer {

std::array<UserEntry, kMaxUsers + 1> UserTable{};
int UserCount = 0;
std::array<AreaSlot, kMaxArea + 1> AreaTable{};
std::vector<MailEntry> MailTable;
int32_t MailCount = 0;
std::string StartDir;
bool RcvdFlag = false;

namespace {

// Open hashing of the user names: head of each bucket's chain, and the
// next user of the same bucket.  Chains run in ascending UserNo, so the
// first match found is the first in the user file.  The buckets in use
// are about twice the users: a lookup is made for every message while the
// reads of the message files sweep the processor's caches, and a small
// table stays in them where one of the largest size would be fetched from
// memory at nearly every message.
constexpr uint32_t kMaxBuckets = 1u << 16;
std::array<int16_t, kMaxBuckets> bucket_head{};
std::array<int16_t, kMaxUsers + 1> bucket_next{};
uint32_t bucket_mask = kMaxBuckets - 1;

uint32_t Bucket(std::string_view name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return (h ^ (h >> 16)) & bucket_mask;
}

}  // namespace

uint8_t UserLevelCode(uint8_t privilege) {
  return privilege == 0xFE ? 0 : static_cast<uint8_t>(privilege + 2);
}

int16_t AreaLevelCode(uint8_t privilege) {
  return privilege == 0xFE ? 0 : static_cast<int16_t>(privilege + 2);
}

void AppendMail(int16_t user_no, uint8_t area_no, int16_t msg_no) {
  MailTable.push_back(MailEntry{user_no, area_no, msg_no});
  ++MailCount;
}

void AddUser(const OpusUserRecord& record) {
  UserEntry& e = UserTable[++UserCount];
  std::memcpy(e.Name.data(), record.Name, e.Name.size());
  ClearAfterNul(e.Name.data(), e.Name.size());
  e.UserKey = KeyOf(e.Name.data());
  e.UserLevel = UserLevelCode(record.Privilege);
}

void IndexUserNames() {
  bucket_head.fill(0);
  uint32_t buckets = 1024;
  while (buckets < kMaxBuckets && buckets < 2u * static_cast<uint32_t>(UserCount)) buckets *= 2;
  bucket_mask = buckets - 1;
  // Inserting from the last user to the first leaves each chain ascending.
  for (int u = UserCount; u >= 1; --u) {
    uint32_t b = Bucket(UserTable[u].NameText());
    bucket_next[u] = bucket_head[b];
    bucket_head[b] = static_cast<int16_t>(u);
  }
}

int FirstUserNamed(std::string_view name) {
  int u = bucket_head[Bucket(name)];
  while (u != 0 && UserTable[u].NameText() != name) u = bucket_next[u];
  return u;
}

int NextUserNamed(int user_no) {
  const std::string_view name = UserTable[user_no].NameText();
  int u = bucket_next[user_no];
  while (u != 0 && UserTable[u].NameText() != name) u = bucket_next[u];
  return u;
}

void ResetTables() {
  // Only the entries in use: the rest are zero already, and clearing the
  // whole table would touch 1.6 MB at every start.
  if (UserCount > 0) {
    std::fill(UserTable.begin(), UserTable.begin() + UserCount + 1, UserEntry{});
    bucket_head.fill(0);
  }
  UserCount = 0;
  for (auto& slot : AreaTable) slot = AreaSlot{std::string(), 1, 0, false};
  MailTable.clear();
  // Room for the mail of a board at the format's ceiling without growing
  // during the scan (a copy from the old room to the new would hold both
  // at once).  Room never written takes no memory.
  MailTable.reserve(1u << 20);
  MailCount = 0;
  RcvdFlag = false;
}

}  // namespace indexer
