// SPDX-License-Identifier: MIT
#include "platform/dos/system.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/dos/failure_note.h"

namespace dos {

namespace {

std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}

}  // namespace

std::vector<std::string> SplitTail(const std::string& tail) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : tail) {
    if (static_cast<unsigned char>(c) <= 0x20) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

namespace {

std::string SelfPath(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return argv0 != nullptr ? argv0 : "";
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  auto& args = Args();
  args.clear();
  args.push_back(SelfPath(argc > 0 ? argv[0] : nullptr));
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    tail += argv[i];
  }
  for (auto& a : SplitTail(tail)) args.push_back(a);
}

std::string ShownArg(std::string word) {
  if (word.size() > 40) word = word.substr(0, 37) + "...";
  return TerminalSafe(std::move(word));
}

int ArgCount() {
  auto& args = Args();
  return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

std::string Arg(int n) {
  auto& args = Args();
  if (n < 0 || static_cast<size_t>(n) >= args.size()) {
    if (n == 0) return SelfPath(nullptr);
    return {};
  }
  return args[static_cast<size_t>(n)];
}

Date ReadClockDate() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

Time ReadClockTime() {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  return Time{tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace dos
