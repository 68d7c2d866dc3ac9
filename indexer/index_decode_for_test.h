// Reads the two index files back by raw offsets, for tests, and checks the
// invariants the get-mail reader relies on: the end record repeats the
// last area record, one index record per mail record, RecNo and UserNo
// agree, MsgCount 1..50, key length 12.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace indexer_test {

// The order here is not the order on disk: Decode fills the fields from offsets 54, 0, 2 and 5 of
// a record.
struct Area {
  int area, high, level;
  std::string path;
  bool operator==(const Area&) const = default;
};

struct Mail {
  int user;
  std::string key;  // 12 raw bytes
  std::vector<std::pair<int, int>> msgs;  // (area, stored message number)
  bool operator==(const Mail&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Area& a) {
  return os << "{area " << a.area << " high " << a.high << " level " << a.level << " '" << a.path << "'}";
}
inline std::ostream& operator<<(std::ostream& os, const Mail& m) {
  os << "{user " << m.user << " key '";
  for (char c : m.key) os << (c ? c : '~');
  // A NUL prints as ~, so the bytes behind a short name stay visible in a failure message.
  os << "' [";
  for (auto [a, n] : m.msgs) os << " " << a << ":" << n;
  return os << " ]}";
}

struct Index {
  std::vector<Area> areas;
  std::vector<Mail> mail;
  std::string problems;  // empty when every invariant holds
  // The raw 154 bytes, or empty when no end record was found.
  std::string end_record;
};

// Low byte first, so 0F 27 gives 9999. The casts to uint8_t keep bytes from 0x80 up from being
// sign-extended into the other half. Both at and at + 1 must lie inside s.
inline int Int16At(const std::string& s, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(s[at]) |
                                                    (static_cast<uint8_t>(s[at + 1]) << 8)));
}

// Problems are collected and decoding goes on, so one call can report several. A missing end
// record is the exception, because nothing then tells where mail begins.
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
      // The first two bytes are left out because they hold 9999 in place of the high mark.
      if (!last_area.empty() && r.substr(2) != last_area.substr(2)) problem("end record differs from last area");
      break;
    }
    size_t len = static_cast<uint8_t>(r[4]);
    if (len < 1 || len > 40) problem("bad path length");
    x.areas.push_back(Area{Int16At(r, 54), Int16At(r, 0), Int16At(r, 2), r.substr(5, len)});
    last_area = r;
  }
  if (at == records) {
    problem("no end record");
    return x;
  }
  size_t first_mail = at + 1;
  if (users.size() / 17 != records - first_mail) problem("index record count differs from mail records");
  for (size_t m = first_mail; m < records; ++m) {
    std::string r = data.substr(m * 154, 154);
    Mail mail{Int16At(r, 0), {}, {}};
    int n = Int16At(r, 2);
    if (n < 1 || n > 50) problem("bad MsgCount");
    // k counts from 1: area numbers fill bytes 4 to 53, message numbers bytes 54 to 153. The
    // second bound keeps a bad count from reading past the record.
    for (int k = 1; k <= n && k <= 50; ++k)
      mail.msgs.emplace_back(static_cast<uint8_t>(r[3 + k]), Int16At(r, 52 + 2 * k));
    size_t i = m - first_mail;
    // If the user index is too short, the key stays empty; the differing count was noted above.
    if ((i + 1) * 17 <= users.size()) {
      std::string u = users.substr(i * 17, 17);
      if (Int16At(u, 0) != mail.user) problem("UserNo of index record differs");
      // RecNo is the position in the whole data file, counted from 0 with area and end records
      // included.
      if (Int16At(u, 2) != static_cast<int>(m)) problem("RecNo " + std::to_string(Int16At(u, 2)) +
                                                        " for record " + std::to_string(m));
      if (u[4] != 12) problem("key length not 12");
      mail.key = u.substr(5, 12);
    }
    x.mail.push_back(mail);
  }
  return x;
}

}  // namespace indexer_test
