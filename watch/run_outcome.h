// SPDX-License-Identifier: MIT
// Whether a run the watcher started failed, told from its exit code and
// from the endings the programs have of their own.
//
// An abort and getvl3's endings for missing or damaged files end with
// exit code 0, so the code alone does not tell.  Each of those endings
// leaves one text that a run that did its work never leaves: vl3's abort
// puts "<ProgramTitle> ABORTED" on a row of its screen, and getvl3's
// exit handler prints its end message as the very last text, after
// which only the line end follows.  Those texts are recognized exactly,
// and nothing else in the output is taken for an end: getvl3 writes a
// progress line per message without a line end (the end message, empty
// after a report, lands on the same row), and vl3 and getvl3 say on
// standard error what they could not use (an unmapped drive) also in a
// run that then does its work.
#pragma once
#include <string>
#include <vector>

#include "watch/host.h"

namespace watch {

struct RunOutcome {
  bool failed = false;
  // Why it failed: the line it left on standard error (it names the
  // file and the system's reason), else its end message.
  std::string why;
  // A run that did its work but said something on standard error: the
  // last line of it.
  std::string warning;
};

// A report of getvl3 run for line (its task word; R without one).
RunOutcome JudgeReport(char line, int exit_code, const ChildOutput& output);

// A vl3 UPDATE or COMPILE; title: the ProgramTitle of that vl3's
// settings, as its bytes stand there.
RunOutcome JudgeIndexRun(const std::string& title, int exit_code, const ChildOutput& output);

// getvl3's end messages for line, as its exit handler prints them.
std::vector<std::string> ReportEndMessages(char line);

}  // namespace watch
