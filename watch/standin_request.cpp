// SPDX-License-Identifier: MIT
#include "watch/standin_request.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos/ascii_case.h"
#include "platform/terminal/cp437.h"

namespace watch {

namespace {

constexpr size_t kMaxWords = 8;
constexpr size_t kMaxWord = 64;
constexpr int kMaxWait = 3600;
constexpr int kScreenColumns = 80;

bool IsWordByte(char c) { return c > ' ' && c < 127; }

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The task parameter as the report takes it from its words: none R, one
// word that word, more the second; cut to 12, upper-cased.
std::string TaskParameter(const std::vector<std::string>& words) {
  std::string p = words.empty() ? "R" : words.size() == 1 ? words[0] : words[1];
  if (p.size() > 12) p.resize(12);
  return dos::AsciiUpper(std::move(p));
}

char LineOf(const std::string& task_parameter) {
  const char c = task_parameter.empty() ? 'R' : task_parameter[0];
  return c == 'G' ? 'R' : c;
}

std::string Joined(const char* program, const std::vector<std::string>& words) {
  std::string s = program;
  for (const std::string& w : words) s += " " + w;
  return s;
}

// One code point from UTF-8 at *i, or -1 for a byte that starts none.
int32_t NextCodePoint(std::string_view s, size_t* i) {
  const auto b = static_cast<unsigned char>(s[*i]);
  int extra = b < 0x80             ? 0
              : (b & 0xE0) == 0xC0 ? 1
              : (b & 0xF0) == 0xE0 ? 2
              : (b & 0xF8) == 0xF0 ? 3
                                   : -1;
  ++*i;
  if (extra < 0) return -1;
  int32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k, ++*i) {
    if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (s[*i] & 0x3F);
  }
  return cp;
}

// A byte as the DOS console may be given it: the line controls, the
// beep and the glyphs; an escape (ANSI.SYS would take it for a command)
// and byte 26 are shown as "?".
void PutByte(unsigned char c, std::string* out) {
  if (c == 27 || c == 26 || c == 0) c = '?';
  out->push_back(static_cast<char>(c));
}

}  // namespace

bool IsRequestFileName(std::string_view name) {
  const std::string n = dos::AsciiUpper(std::string(name));
  auto line_and_ext = [&](size_t at) {
    return n.size() == at + 5 && n.compare(at + 1, 4, ".REQ") == 0 && n[at] != '.';
  };
  if (n.rfind("GETVL3_", 0) == 0) return line_and_ext(7);
  return n.rfind("VL3", 0) == 0 && n.size() == 10 && n[4] == '_' && line_and_ext(5);
}

RequestState ParseRequest(std::string_view bytes, StandinRequest* request, std::string* why) {
  if (bytes.empty()) return RequestState::kIncomplete;
  if (bytes[0] == kAnsweredMark) return RequestState::kAnswered;
  if (bytes[0] == 'X') return RequestState::kAbandoned;
  const size_t end = bytes.find("\r\n");
  if (bytes[0] == '?' && end == std::string_view::npos) return RequestState::kIncomplete;
  if (bytes[0] != '?') {
    *why = "not a request";
    return RequestState::kUnreadable;
  }
  std::vector<std::string> words = SplitWords(bytes.substr(1, end - 1));
  if (words.size() < 2 || words.size() > kMaxWords + 2) {
    *why = "not a request";
    return RequestState::kUnreadable;
  }
  for (const std::string& w : words)
    for (char c : w)
      if (!IsWordByte(c) || w.size() > kMaxWord) {
        *why = "a word that no batch line gives";
        return RequestState::kUnreadable;
      }
  int wait = 0;
  for (char c : words[0]) {
    if (c < '0' || c > '9' || wait > kMaxWait) {
      *why = "no wait";
      return RequestState::kUnreadable;
    }
    wait = wait * 10 + (c - '0');
  }
  StandinRequest r;
  if (words[1] == "VL3") {
    r.program = StandinProgram::kVl3;
  } else if (words[1] == "GETVL3") {
    r.program = StandinProgram::kGetvl3;
  } else {
    *why = "no program of ours";
    return RequestState::kUnreadable;
  }
  r.wait_seconds = wait;
  r.words.assign(words.begin() + 2, words.end());
  *request = std::move(r);
  return RequestState::kWaiting;
}

RequestPlan PlanFor(const StandinRequest& request) {
  RequestPlan plan;
  if (request.program == StandinProgram::kGetvl3) {
    const std::string task = TaskParameter(request.words);
    plan.what = Joined("GETVL3", request.words);
    if (task == "INSTALL") {
      plan.refusal =
          "GETVL3 INSTALL is not run for a board in an emulator:\r\n"
          "vl3 INSTALL or vl3conf on Linux sets getvl3 up.\r\n";
      return plan;
    }
    plan.kind = RequestPlan::kReport;
    plan.line = LineOf(task);
    return plan;
  }
  std::string word = request.words.empty() ? std::string() : request.words[0];
  if (word.size() > 8) word.resize(8);
  word = dos::AsciiUpper(std::move(word));
  plan.what = Joined("vl3", request.words);
  if (word == "INSTALL" || word == "INSTALLB") {
    plan.refusal = "VL3 " + word +
                   " is not run for a board in an emulator: the editor runs on Linux\r\n"
                   "(vl3 INSTALL in the board's directory), or vl3conf sets the settings.\r\n";
    return plan;
  }
  if (word == "GETMAIL") {
    plan.kind = RequestPlan::kReport;
    plan.line = LineOf(TaskParameter(request.words));
    return plan;
  }
  plan.kind = RequestPlan::kVl3;
  plan.args = request.words;
  plan.line = word == "COMPILE" ? '-' : request.words.size() >= 2 ? request.words[1][0] : 'R';
  return plan;
}

std::string DosScreenText(std::string_view output, bool from_screen) {
  std::string out;
  size_t column = 0;
  for (size_t i = 0; i < output.size() && out.size() < kMaxAnswerText;) {
    if (from_screen) {
      const int32_t cp = NextCodePoint(output, &i);
      if (cp == '\n') {
        out += "\r\n";
        continue;
      }
      const int b = cp < 0     ? -1
                    : cp < 128 ? cp
                               : con::Cp437FromCodePoint(static_cast<uint32_t>(cp));
      PutByte(b < 0 ? '?' : static_cast<unsigned char>(b), &out);
      continue;
    }
    const auto c = static_cast<unsigned char>(output[i]);
    if (output.substr(i, 3) == "\x1b[K") {
      // The erase after a carriage return: blanks over the old line.
      out.append(kScreenColumns - 1 - std::min<size_t>(column, kScreenColumns - 1), ' ');
      out += '\r';
      column = 0;
      i += 3;
      continue;
    }
    PutByte(c, &out);
    column = c == '\r' || c == '\n' ? 0 : column + 1;
    ++i;
  }
  if (out.size() > kMaxAnswerText) out.resize(kMaxAnswerText);
  return out;
}

std::string AnswerBody(int exit_code, std::string_view screen_text) {
  char head[16];
  std::snprintf(head, sizeof head, "%03d %05zu\r\n", exit_code & 0xFF, screen_text.size());
  return head + std::string(screen_text);
}

}  // namespace watch
