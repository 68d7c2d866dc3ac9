// Helpers of the hardening tests: reading the index files as the get-mail
// side relies on them, starting a program without waiting for it, and the
// message numbers a mail-list file shows.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hardening {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

inline int Int16At(const std::string& s, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(s[at]) |
                                                    (static_cast<uint8_t>(s[at + 1]) << 8)));
}

// (area, real message number) pairs of one user.
using MailSet = std::set<std::pair<int, int>>;

// What the pair of index files promises a reader, or why it does not:
// whole records, the end record after the area records, every RecNo on a
// mail record of the same user with 1..50 entries in areas 1..99.
struct IndexPair {
  bool ok = false;
  std::string why;
  std::map<std::string, MailSet> mail_by_key;  // 12-byte key -> mail
};

inline IndexPair CheckIndexPair(const std::string& data, const std::string& users) {
  IndexPair p;
  auto fail = [&](const std::string& why) {
    p.why = why;
    return p;
  };
  if (data.size() % 154 != 0) return fail("data file not whole records");
  if (users.size() % 17 != 0) return fail("user index not whole records");
  const size_t records = data.size() / 154;
  size_t end = records;
  for (size_t r = 0; r < records; ++r) {
    if (Int16At(data, r * 154) == 9999) {
      end = r;
      break;
    }
    const int area = Int16At(data, r * 154 + 54);
    if (area < 1 || area > 99) return fail("area record outside 1..99");
  }
  if (end == records) return fail("no end record");
  if (users.size() / 17 != records - end - 1) return fail("one index record per mail record");
  for (size_t at = 0; at < users.size(); at += 17) {
    const int user_no = Int16At(users, at);
    const int rec_no = Int16At(users, at + 2);
    if (rec_no <= static_cast<int>(end) || static_cast<size_t>(rec_no) >= records)
      return fail("RecNo outside the mail records");
    const size_t base = static_cast<size_t>(rec_no) * 154;
    if (Int16At(data, base) != user_no) return fail("RecNo names another user's record");
    const int count = Int16At(data, base + 2);
    if (count < 1 || count > 50) return fail("MsgCount outside 1..50");
    if (static_cast<uint8_t>(users[at + 4]) != 12) return fail("key length not 12");
    MailSet& set = p.mail_by_key[users.substr(at + 5, 12)];
    for (int k = 0; k < count; ++k) {
      const int area = static_cast<uint8_t>(data[base + 4 + static_cast<size_t>(k)]);
      int msg = Int16At(data, base + 54 + 2 * static_cast<size_t>(k));
      if (msg > 9999) msg -= 9999;
      if (area < 1 || area > 99) return fail("entry outside areas 1..99");
      set.insert({area, msg});
    }
  }
  p.ok = true;
  return p;
}

// Starts program in cwd with its output thrown away; the caller waits.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The exit code, or 128 + the signal that ended it.
inline int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// The (area, message) pairs a mail-list file lists, found by the area
// and message colours (which must be distinct from every other colour).
inline MailSet ListedMail(const std::string& list, uint8_t area_colour, uint8_t msg_colour) {
  MailSet listed;
  const std::string area_code = std::string("\x16\x01") + static_cast<char>(area_colour) + "#";
  const std::string msg_code = std::string("\x16\x01") + static_cast<char>(msg_colour);
  int area = 0;
  auto number_at = [&](size_t at) {
    int n = 0;
    while (at < list.size() && list[at] >= '0' && list[at] <= '9') n = n * 10 + (list[at++] - '0');
    return n;
  };
  for (size_t at = 0; at < list.size(); ++at) {
    if (list.compare(at, area_code.size(), area_code) == 0) {
      area = number_at(at + area_code.size());
    } else if (list.compare(at, msg_code.size(), msg_code) == 0) {
      listed.insert({area, number_at(at + msg_code.size())});
    }
  }
  return listed;
}

}  // namespace hardening
