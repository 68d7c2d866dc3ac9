// SPDX-License-Identifier: MIT
// Helpers of the hardening tests: starting a program without waiting for
// it, and the message numbers a mail-list file shows.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/testlib/board.h"
#include "tests/testlib/child.h"
#include "tests/testlib/index_pair.h"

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

using testboard::CheckIndexPair;
using testboard::IndexPair;
using testboard::Int16At;
using testboard::MailSet;

// Starts program in cwd with its output thrown away; the caller waits.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd) {
  return testboard::StartChild(program, args, {.cwd = cwd});
}

// The exit code, or 128 + the signal that ended it.
inline int Wait(pid_t pid) { return testboard::WaitChild(pid); }

// The name of the n-th user of a generated board: "User 001" and on.
inline std::string UserName(int n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "User %03d", n);
  return buf;
}

// Colours for the area and message numbers of a mail list, distinct from
// every other colour a report uses, so ListedMail can read the list back.
inline constexpr uint8_t kAreaColour = 0xA1;
inline constexpr uint8_t kMsgColour = 0xA2;

// Sets a copy of GETVL3 to those colours.
inline void UseListColours(const std::string& getvl3) {
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA9,
                        std::string{char(kAreaColour), char(kMsgColour)});
}

// The (area, message) pairs a mail-list file lists, found by the area
// and message colours (which must be distinct from every other colour).
inline MailSet ListedMail(const std::string& list, uint8_t area_colour = kAreaColour,
                          uint8_t msg_colour = kMsgColour) {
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
