// SPDX-License-Identifier: MIT
// How every program ends: standard output and standard error are checked
// with a close, and a write to either that failed during the run (or the
// close) is said on standard error, as far as that still takes it, and
// turns a successful ending into a failed one.  A full disk behind
// "> file" must not pass for a run that printed everything.
#pragma once
#include <string>

#include "platform/dos/std_output.h"

namespace programs {

// code: the run's own exit code; failed_code: what a run that ended with
// 0 but lost output ends with instead.  keep_code: the run's ending has a
// fixed code (vl3's Abort) that the failure is only said beside.
inline int CheckedEnd(const std::string& who, int code, int failed_code, bool keep_code = false) {
  con::CloseStandardOutput();
  const std::string out = con::StandardOutputFailure();
  if (!out.empty() && !con::StandardOutputFailureSaid())
    con::WriteStandardError(who + ": cannot write standard output: " + out + "\n");
  con::CloseStandardError();
  const bool failed = !out.empty() || !con::StandardErrorFailure().empty();
  return failed && code == 0 && !keep_code ? failed_code : code;
}

}  // namespace programs
