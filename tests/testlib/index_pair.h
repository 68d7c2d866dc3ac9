// SPDX-License-Identifier: MIT
// The index pair ("VL3_Data.BBS" and "VL3_USER.BBS") read back by raw
// offsets, for tests: the records as the files hold them, and every
// invariant the writer keeps and the get-mail reader relies on.  Offsets
// are spelled out rather than taken from the record structs, so that a
// layout changed by mistake fails here instead of agreeing with itself.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/testlib/board.h"

namespace testboard {

struct Area {
  int area, high, level;
  std::string path;
  bool operator==(const Area&) const = default;
};

struct Mail {
  int user;
  std::string key;                        // 12 raw bytes
  std::vector<std::pair<int, int>> msgs;  // (area, stored message number)
  bool operator==(const Mail&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Area& a) {
  return os << "{area " << a.area << " high " << a.high << " level " << a.level << " '" << a.path
            << "'}";
}
inline std::ostream& operator<<(std::ostream& os, const Mail& m) {
  os << "{user " << m.user << " key '";
  for (char c : m.key) os << (c ? c : '~');
  os << "' [";
  for (auto [a, n] : m.msgs) os << " " << a << ":" << n;
  return os << " ]}";
}

struct Index {
  std::vector<Area> areas;
  std::vector<Mail> mail;  // in file order; index record i beside mail record i
  std::string problems;    // empty when every invariant holds
  std::string end_record;
};

inline int Int16At(const std::string& s, size_t at) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8)));
}

// The invariants: whole records; area records in areas 1 to 99, each
// path 1 to 40 characters; an end record that repeats the last area
// record; one user index record per mail record, in the same order, with
// the mail record's UserNo, its RecNo and a 12-byte key; MsgCount 1 to
// 50, every entry in areas 1 to 99.
inline Index Decode(const std::string& data, const std::string& users) {
  Index x;
  auto problem = [&](const std::string& p) { x.problems += p + "; "; };
  if (data.size() % 154 != 0) problem("data size not a multiple of 154");
  if (users.size() % 17 != 0) problem("user index size not a multiple of 17");
  size_t records = data.size() / 154, at = 0;
  std::string last_area;
  for (; at < records; ++at) {
    std::string r = data.substr(at * 154, 154);
    if (Int16At(r, 0) == 9999) {
      x.end_record = r;
      if (!last_area.empty() && r.substr(2) != last_area.substr(2))
        problem("end record differs from last area");
      break;
    }
    size_t len = static_cast<uint8_t>(r[4]);
    if (len < 1 || len > 40) problem("bad path length");
    const int area = Int16At(r, 54);
    if (area < 1 || area > 99) problem("area record outside 1..99");
    x.areas.push_back(Area{area, Int16At(r, 0), Int16At(r, 2), r.substr(5, len)});
    last_area = r;
  }
  if (at == records) {
    problem("no end record");
    return x;
  }
  size_t first_mail = at + 1;
  if (users.size() / 17 != records - first_mail)
    problem("index record count differs from mail records");
  for (size_t m = first_mail; m < records; ++m) {
    std::string r = data.substr(m * 154, 154);
    Mail mail{Int16At(r, 0), {}, {}};
    int n = Int16At(r, 2);
    if (n < 1 || n > 50) problem("bad MsgCount");
    for (int k = 1; k <= n && k <= 50; ++k) {
      const int area = static_cast<uint8_t>(r[3 + k]);
      if (area < 1 || area > 99) problem("entry outside areas 1..99");
      mail.msgs.emplace_back(area, Int16At(r, 52 + 2 * k));
    }
    size_t i = m - first_mail;
    if ((i + 1) * 17 <= users.size()) {
      std::string u = users.substr(i * 17, 17);
      if (Int16At(u, 0) != mail.user) problem("UserNo of index record differs");
      if (Int16At(u, 2) != static_cast<int>(m))
        problem("RecNo " + std::to_string(Int16At(u, 2)) + " for record " + std::to_string(m));
      if (u[4] != 12) problem("key length not 12");
      mail.key = u.substr(5, 12);
    }
    x.mail.push_back(mail);
  }
  return x;
}

// (area, real message number) pairs of one user.
using MailSet = std::set<std::pair<int, int>>;

// The pair as a reader sees it: each 12-byte key's mail, or why the pair
// breaks an invariant.
struct IndexPair {
  bool ok = false;
  std::string why;
  std::map<std::string, MailSet> mail_by_key;
};

inline IndexPair CheckIndexPair(const std::string& data, const std::string& users) {
  const Index x = Decode(data, users);
  IndexPair p;
  p.why = x.problems;
  p.ok = x.problems.empty();
  if (!p.ok) return p;
  for (const Mail& m : x.mail) {
    MailSet& set = p.mail_by_key[m.key];
    // A number above 9999 was stored with the received mark.
    for (auto [area, msg] : m.msgs) set.insert({area, msg > 9999 ? msg - 9999 : msg});
  }
  return p;
}

// The bytes of index records, for tests that hand a reader a pair of
// their own making.

inline std::string Int16Bytes(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// An area record; the bytes that carry nothing (AreaLevel included) are
// unused, which a test may fill with noise the reader must not heed.
inline std::string AreaRecordBytes(int high, const std::string& path, int area_no,
                                   char unused = '\0') {
  std::string r(154, unused);
  r.replace(0, 2, Int16Bytes(high));
  r.replace(2, 2, Int16Bytes(0));
  r[4] = static_cast<char>(path.size());
  r.replace(5, path.size(), path);
  r.replace(54, 2, Int16Bytes(area_no));
  return r;
}

// A mail record with these (area, stored message number) entries; its
// MsgCount is count when given, else the number of entries.
inline std::string MailRecordBytes(int user_no, const std::vector<std::pair<int, int>>& entries,
                                   std::optional<int> count = std::nullopt) {
  std::string r(154, '\0');
  r.replace(0, 2, Int16Bytes(user_no));
  r.replace(2, 2, Int16Bytes(count.value_or(static_cast<int>(entries.size()))));
  for (size_t k = 0; k < entries.size(); ++k) {
    r[4 + k] = static_cast<char>(entries[k].first);
    r.replace(54 + 2 * k, 2, Int16Bytes(entries[k].second));
  }
  return r;
}

// A user index record: the key is the name as Opus writes it, cut to 12.
inline std::string UserIndexBytes(int user_no, int rec_no, const std::string& name,
                                  int key_length = 12) {
  return Int16Bytes(user_no) + Int16Bytes(rec_no) + static_cast<char>(key_length) +
         NameField(name, 12);
}

}  // namespace testboard
