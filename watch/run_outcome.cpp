// SPDX-License-Identifier: MIT
#include "watch/run_outcome.h"

#include <string_view>
#include <vector>

#include "watch/standin_request.h"

namespace watch {

namespace {

// The last line of text with something on it, without its line end.
std::string LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  const size_t nl = text.find_last_of("\r\n");
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

RunOutcome Judged(bool failed, const std::string& message, const ChildOutput& output) {
  RunOutcome o;
  o.failed = failed;
  const std::string said = LastLine(output.err);
  if (failed)
    o.why = said.empty() ? message : said;
  else
    o.warning = said;
  return o;
}

}  // namespace

std::vector<std::string> ReportEndMessages(char line) {
  return {"LASTUSE" + std::string(1, line) + ".BBS  -  File Not Found", "Data Files Missing",
          "Data Files Damaged - Compile again"};
}

RunOutcome JudgeReport(char line, int exit_code, const ChildOutput& output) {
  std::string_view out = output.out;
  // The exit handler's own line end, after the message.
  if (EndsWith(out, "\r\n")) out.remove_suffix(2);
  std::string ended;
  for (const std::string& m : ReportEndMessages(line))
    if (EndsWith(out, m)) ended = m;
  return Judged(exit_code != 0 || !ended.empty(), ended, output);
}

RunOutcome JudgeIndexRun(const std::string& title, int exit_code, const ChildOutput& output) {
  // The screen as its rows stand, in the code page the title is kept in.
  const std::string screen = DosScreenText(output.out, true);
  // Control bytes are pictograms on the screen, which come back as "?";
  // a NUL is a blank.
  std::string aborted = title + " ABORTED";
  for (char& c : aborted)
    if (c == 0)
      c = ' ';
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '?';
  std::string message, previous;
  for (size_t at = 0; at < screen.size();) {
    size_t end = screen.find("\r\n", at);
    if (end == std::string::npos) end = screen.size();
    const std::string row = screen.substr(at, end - at);
    if (row.compare(0, aborted.size(), aborted) == 0) {
      // The abort's message stands on the row above.
      message = LastLine(previous.substr(0, 60));
      if (message.empty()) message = aborted;
    }
    previous = row;
    at = end + 2;
  }
  return Judged(exit_code != 0 || !message.empty(), message, output);
}

}  // namespace watch
