// SPDX-License-Identifier: MIT
#include "platform/dos/runtime.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos/error_sites.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/std_output.h"

namespace rt {

uint8_t ExitCode = 0;
ErrorAddr ErrorAddress;

namespace {

ExitHandler current_handler = nullptr;
EndHooks end_hooks;
volatile sig_atomic_t break_pending = 0;
// The code of the last EndFailed; 0 when the run did not end through it.
int failed_ending = 0;
bool in_break = false;

// What failed and where, taken when the error happens: what the run
// cleans up on its way out may fail too, and must not take its place.
std::string failure_line;

void NoteRunError(uint16_t code) {
  failure_line = dos::FailureLine(code, code == 203   ? "out of memory"
                                        : code == 217 ? "an unexpected failure"
                                                      : dos::FailureReason(code, 0, {}));
}

void OnBreakSignal(int) { break_pending = 1; }

void InstallBreakSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnBreakSignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a key read blocked in read() must wake up and see it.
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A closed standard output shows up as a failed write, not a dead process.
  signal(SIGPIPE, SIG_IGN);
}

void WriteEndText(const std::string& text) {
  if (end_hooks.write_text != nullptr) end_hooks.write_text(text);
}

// Runs the handlers newest first.  Each is called with none registered;
// if it fails (a run-time error inside a handler) the failure's code
// stands and the chain goes on only with what the handler re-registered.
void RunExitHandlers() {
  for (int guard = 0; guard < 64; ++guard) {
    ExitHandler h = current_handler;
    if (h == nullptr) return;
    current_handler = nullptr;
    try {
      h();
    } catch (const ProgramEnd&) {
    }
  }
}

}  // namespace

ExitHandler SetExitHandler(ExitHandler h) {
  ExitHandler old = current_handler;
  current_handler = h;
  return old;
}

ExitHandler CurrentExitHandler() { return current_handler; }

void EndProgram(int code) {
  ExitCode = static_cast<uint8_t>(code);
  throw ProgramEnd{code};
}

void EndFailed(int strict_code) {
  ExitCode = 0;
  failed_ending = strict_code;
  throw ProgramEnd{0};
}

bool StrictExitWanted() {
  const char* v = std::getenv("VL3_STRICT_EXIT");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

int StrictExit(int code) {
  // An exit handler that failed after the ending (a log that cannot be
  // written) has given its own code, which stands.
  if (code != 0 || failed_ending == 0 || !StrictExitWanted()) return code;
  return failed_ending;
}

void RunError(uint16_t code, uint16_t site) {
  ErrorAddress.segment = static_cast<uint16_t>(site >> 8);
  ErrorAddress.offset = site;
  ErrorAddress.set = true;
  NoteRunError(code & 0xFF);
  EndProgram(code & 0xFF);
}

bool BreakPending() { return break_pending != 0; }

void RequestBreak() { break_pending = 1; }

void CheckBreak() {
  if (break_pending == 0 || in_break) return;
  break_pending = 0;
  in_break = true;
  WriteEndText("^C\r\n");
  in_break = false;
  EndProgram(255);
}

std::string RuntimeErrorText() {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %03u at %04X:%04X.", ExitCode, ErrorAddress.segment,
                ErrorAddress.offset);
  return buf;
}

void SetEndHooks(const EndHooks& hooks) { end_hooks = hooks; }

int RunProgram(void (*body)()) {
  InstallBreakSignals();
  try {
    body();
    ExitCode = 0;
  } catch (const ProgramEnd&) {
  } catch (const std::bad_alloc&) {
    // Out of memory: the classic heap-overflow run-time error.
    ErrorAddress = ErrorAddr{0x9, sites::kOutOfMemory, true};
    ExitCode = 203;
    NoteRunError(ExitCode);
  } catch (...) {
    // Nothing is meant to throw past a command; should something do so,
    // the run still ends through the handlers and gives the terminal back.
    ErrorAddress = ErrorAddr{0x9, sites::kUnexpectedFailure, true};
    ExitCode = 217;
    NoteRunError(ExitCode);
  }
  // A break that arrives while the handlers run is not acted on again.
  break_pending = 0;
  in_break = true;
  RunExitHandlers();
  if (ErrorAddress.set) {
    std::string text = RuntimeErrorText();
    WriteEndText(text + "\r\n");
    std::fflush(stdout);
    // What failed and where, then the classic line.
    con::WriteStandardError(failure_line + text + "\n");
  }
  if (end_hooks.finish != nullptr) end_hooks.finish();
  std::fflush(stdout);
  return ExitCode;
}

void ResetForTest() {
  failure_line.clear();
  failed_ending = 0;
  current_handler = nullptr;
  ExitCode = 0;
  ErrorAddress = ErrorAddr{};
  break_pending = 0;
  in_break = false;
}

}  // namespace rt
