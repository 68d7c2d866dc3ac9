// SPDX-License-Identifier: MIT
#include "watch/status_record.h"

#include <algorithm>

#include "platform/dos/dos_file.h"
#include "watch/board_names.h"
#include "watch/log_text.h"
#include "watch/scheduler.h"

namespace watch {

namespace {

constexpr std::string_view kHeader = "vl3watch status 1";
constexpr size_t kWhenSize = 19;  // "2027-01-01 12:00:01"
constexpr size_t kTextMax = 240;
constexpr size_t kColumns = 80;

bool IsWhen(std::string_view s) {
  if (s.size() != kWhenSize) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (want == '0' ? s[i] < '0' || s[i] > '9' : s[i] != want) return false;
  }
  return true;
}

std::string Clean(std::string_view text) { return Printable(text.substr(0, kTextMax)); }

// Cut to the screen's width, never inside a character of several bytes.
std::string Fit(std::string line) {
  if (line.size() > kColumns) {
    size_t cut = kColumns - 3;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut) + "...";
  }
  return line + "\n";
}

std::string Row(const std::string& label, const LastRun& run) {
  std::string row = label;
  row.resize(16, ' ');
  return Fit(row + (run.when.empty() ? std::string("none yet") : run.when + "  " + run.result));
}

std::string LineLabel(char line) { return "line " + std::string(1, line); }

}  // namespace

std::string FormatStatusRecord(const StatusRecord& r) {
  std::string text = std::string(kHeader) + "\n";
  text += "pid " + std::to_string(r.pid) + "\n";
  text += "since " + r.since + "\n";
  text += "last " + r.last + "\n";
  text += "lines " + std::string(r.lines.begin(), r.lines.end()) + "\n";
  auto run = [&](const std::string& key, const LastRun& o) {
    if (!o.when.empty()) text += key + " " + o.when + " " + o.result + "\n";
  };
  for (const auto& [line, o] : r.reports) run("report " + std::string(1, line), o);
  for (const auto& [line, o] : r.updates) run("update " + std::string(1, line), o);
  run("compile", r.compile);
  return text;
}

bool ParseStatusRecord(std::string_view text, StatusRecord* record) {
  StatusRecord r;
  bool first = true;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    const size_t sp = line.find(' ');
    const std::string_view key = line.substr(0, sp);
    std::string_view value =
        sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    // A board line: one letter or digit, as the command line takes them.
    auto board_line = [](std::string_view word, bool no_line) -> char {
      if (word.size() != 1) return 0;
      if (no_line && word[0] == kNoLine) return kNoLine;
      const auto l = LineFromWord(std::string(word));
      return l ? *l : 0;
    };
    auto outcome = [&](std::string_view v, LastRun* o) {
      if (v.size() < kWhenSize + 1 || !IsWhen(v.substr(0, kWhenSize))) return false;
      o->when = std::string(v.substr(0, kWhenSize));
      o->result = Clean(v.substr(kWhenSize + 1));
      return true;
    };
    if (key == "pid") {
      int64_t pid = 0;
      for (char c : value.substr(0, 10)) {
        if (c < '0' || c > '9') break;
        pid = pid * 10 + (c - '0');
      }
      // Past what a process id can be: none.
      r.pid = pid <= 0x3fffffff ? static_cast<int>(pid) : 0;
    } else if (key == "since") {
      if (IsWhen(value)) r.since = std::string(value);
    } else if (key == "last") {
      r.last = Clean(value);
    } else if (key == "lines") {
      for (char c : value.substr(0, 40))
        if (const char l = board_line(std::string_view(&c, 1), false);
            l != 0 && std::find(r.lines.begin(), r.lines.end(), l) == r.lines.end())
          r.lines.push_back(l);
    } else if (key == "report" || key == "update") {
      const char l = board_line(value.substr(0, 1), key == "update");
      LastRun o;
      if (l != 0 && value.size() > 2 && outcome(value.substr(2), &o))
        (key == "report" ? r.reports : r.updates)[l] = o;
    } else if (key == "compile") {
      outcome(value, &r.compile);
    }
  }
  if (first) return false;
  *record = std::move(r);
  return true;
}

std::string DescribeStatusRecord(const StatusRecord& r) {
  std::string text;
  std::vector<char> lines = r.lines;
  for (const auto* runs : {&r.reports, &r.updates})
    for (const auto& [line, o] : *runs)
      if (line != kNoLine && std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(line);
  static const LastRun kNone;
  auto of = [](const std::map<char, LastRun>& runs, char line) {
    auto it = runs.find(line);
    return it == runs.end() ? kNone : it->second;
  };
  for (char line : lines) {
    text += Row(LineLabel(line) + "  report", of(r.reports, line));
    text += Row("        UPDATE", of(r.updates, line));
  }
  if (r.updates.count(kNoLine) != 0) text += Row("no line UPDATE", of(r.updates, kNoLine));
  text += Row("COMPILE", r.compile);
  if (!r.last.empty()) text += Fit("last: " + r.last);
  return text;
}

uint16_t WriteStatusFile(const std::string& start_dir, const StatusRecord& record) {
  const std::string shadow = start_dir + "/" + kStatusShadow;
  // Left by a watcher killed while it wrote: this one holds the lock now.
  if (dos::Exists(shadow)) dos::DeleteFile(shadow);
  dos::File f;
  // A new file: nothing standing under the name (a link) is opened.
  uint16_t rc = f.CreateNew(shadow);
  if (rc == 0) rc = f.Write(FormatStatusRecord(record));
  if (const uint16_t closed = f.IsOpen() ? f.Close() : 0; rc == 0) rc = closed;
  if (rc == 0) rc = dos::RenameFile(shadow, start_dir + "/" + kStatusFile);
  if (rc != 0 && dos::Exists(shadow)) dos::DeleteFile(shadow);
  return rc;
}

uint16_t ReadStatusFile(const std::string& start_dir, StatusRecord* record) {
  char buf[8192];
  const size_t got = dos::File::Peek(start_dir + "/" + kStatusFile, buf, sizeof buf);
  if (got == 0) return dos::Exists(start_dir + "/" + kStatusFile) ? 13 : 2;
  return ParseStatusRecord(std::string_view(buf, got), record) ? 0 : 13;
}

}  // namespace watch
