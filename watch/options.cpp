// SPDX-License-Identifier: MIT
#include "watch/options.h"

#include <cmath>
#include <cstdlib>

#include "watch/board_names.h"

namespace watch {

const char kUsage[] =
    "usage: vl3watch [--lines R,1,2] [--settle SECONDS] [--compile-at HH:MM]\n"
    "                [--vl3 PATH] [--getvl3 PATH] [--report-limit SECONDS]\n"
    "                [--index-limit SECONDS] [--new-user-wait SECONDS] [--verbose]\n"
    "Run in the board's start directory (where its last-caller files are written).\n"
    "Writes each caller's mail report at logon (getvl3 <line>) and keeps the index\n"
    "current: vl3 UPDATE when messages have settled, vl3 COMPILE when the users or\n"
    "the areas change.  One line on standard error per run.\n"
    "  --lines L,..        board lines reported once at start (default R)\n"
    "  --settle S          quiet time before an index run, in seconds (default 2)\n"
    "  --compile-at HH:MM  vl3 COMPILE every day at that local time\n"
    "  --report-limit S    a report still running after S seconds is stopped (10)\n"
    "  --index-limit S     an index run still going after S seconds is stopped (600)\n"
    "  --new-user-wait S   how long a report waits for a new user's COMPILE (3)\n"
    "  --vl3 PATH          the vl3 to run and take the settings from\n"
    "  --getvl3 PATH       the getvl3 to run\n"
    "  --verbose           also a line when a run starts, and what each run wrote\n";

const char kVersion[] = "vl3watch " VL3_VERSION "\n";

namespace {

bool ParseLines(const std::string& text, std::vector<char>* lines) {
  lines->clear();
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    auto line = LineFromWord(text.substr(i, j - i));
    if (!line) return false;
    bool seen = false;
    for (char c : *lines) seen = seen || c == *line;
    if (!seen) lines->push_back(*line);
    i = j + 1;
  }
  return !lines->empty();
}

bool ParseSeconds(const std::string& text, int64_t* ms) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  char* end = nullptr;
  double s = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != 0 || !std::isfinite(s) || s < 0 || s > 86400) return false;
  *ms = static_cast<int64_t>(std::llround(s * 1000));
  return true;
}

bool ParseClock(const std::string& text, int* minute_of_day) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
    return false;
  int hour = 0, minute = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    if (text[i] < '0' || text[i] > '9') return false;
    int& part = i < colon ? hour : minute;
    part = part * 10 + (text[i] - '0');
  }
  if (hour > 23 || minute > 59) return false;
  *minute_of_day = hour * 60 + minute;
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i];
    std::string value;
    bool has_value = false;
    if (word.rfind("--", 0) == 0) {
      size_t eq = word.find('=');
      if (eq != std::string::npos) {
        value = word.substr(eq + 1);
        word = word.substr(0, eq);
        has_value = true;
      }
    }
    auto take = [&](const char* what) {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        *error = word + " needs " + what;
        return false;
      }
      value = args[++i];
      return true;
    };
    if (word == "--help" || word == "-h") {
      o.help = true;
    } else if (word == "--version") {
      o.version = true;
    } else if (word == "--verbose" || word == "-v") {
      o.verbose = true;
    } else if (word == "--lines") {
      if (!take("a list of lines")) return false;
      if (!ParseLines(value, &o.lines)) {
        *error = "--lines takes board lines such as R,1,2 (one letter or digit each, not G)";
        return false;
      }
    } else if (word == "--settle") {
      if (!take("a number of seconds")) return false;
      if (!ParseSeconds(value, &o.settle_ms)) {
        *error = "--settle takes seconds from 0 to 86400, e.g. 2 or 0.5";
        return false;
      }
    } else if (word == "--report-limit" || word == "--index-limit" || word == "--new-user-wait") {
      if (!take("a number of seconds")) return false;
      int64_t* ms = word == "--report-limit"  ? &o.report_limit_ms
                    : word == "--index-limit" ? &o.index_limit_ms
                                              : &o.new_user_wait_ms;
      // A limit of 0 would stop every run as it starts.
      if (!ParseSeconds(value, ms) || (*ms == 0 && word != "--new-user-wait")) {
        *error = word + " takes seconds up to 86400, e.g. 10 or 0.5";
        return false;
      }
    } else if (word == "--compile-at") {
      if (!take("a time of day")) return false;
      if (!ParseClock(value, &o.compile_at)) {
        *error = "--compile-at takes a time of day as HH:MM, e.g. 04:30";
        return false;
      }
    } else if (word == "--vl3") {
      if (!take("a program path")) return false;
      o.vl3 = value;
    } else if (word == "--getvl3") {
      if (!take("a program path")) return false;
      o.getvl3 = value;
    } else {
      *error = "unknown option " + args[i];
      return false;
    }
  }
  *options = std::move(o);
  return true;
}

}  // namespace watch
