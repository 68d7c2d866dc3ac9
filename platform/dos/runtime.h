// SPDX-License-Identifier: MIT
// Process life cycle: exit handlers, the normal end, the run-time error
// path and Ctrl-Break.
//
// Ending the program unwinds the C++ stack (EndProgram throws ProgramEnd)
// so that open files close and tests can run a whole command in-process;
// RunProgram catches it, runs the exit handlers newest first and prints
// the run-time error report.
#pragma once
#include <cstdint>
#include <string>

namespace rt {

using ExitHandler = void (*)();

// Registers h as the newest exit handler and returns the one it replaces.
// A handler is called with none registered: the chain goes on after it
// only if it registers the handler it replaced.
ExitHandler SetExitHandler(ExitHandler h);
ExitHandler CurrentExitHandler();

struct ErrorAddr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  bool set = false;  // false: no run-time error (logged as 0:0)
};

extern uint8_t ExitCode;
extern ErrorAddr ErrorAddress;

// Thrown by EndProgram; caught only by RunProgram (and by tests).
struct ProgramEnd {
  int code;
};

[[noreturn]] void EndProgram(int code);

// The failures that the classic programs end with exit code 0 (vl3's
// abort with a message, the reporter's missing or damaged files), each with
// the code it ends with instead under VL3_STRICT_EXIT=1.  A job that runs
// unattended (a systemd unit, cron) then fails as a failed run should.
// None of them is a DOS error number, a run-time error's code or 99.
inline constexpr int kStrictAbort = 94;          // vl3: an abort with a message
inline constexpr int kStrictNoLastCaller = 95;   // GETMAIL: LASTUSEn.BBS cannot be opened
inline constexpr int kStrictIndexUnusable = 96;  // GETMAIL: index files missing or damaged

// Ends the run as EndProgram(0) does (ExitCode, and so the log entry and
// everything the exit handlers do, stay those of an exit code 0) and keeps
// strict_code for StrictExit.
[[noreturn]] void EndFailed(int strict_code);

// What the process ends with for a run that RunProgram ended with code:
// code, unless VL3_STRICT_EXIT is 1 and the run ended through EndFailed
// with nothing after it that gave another code.
int StrictExit(int code);
bool StrictExitWanted();

// The run-time error path: sets ExitCode and ErrorAddress (site identifies
// the failing call; it becomes the offset, the segment is fixed) and ends.
[[noreturn]] void RunError(uint16_t code, uint16_t site);

// Takes the run-time error path when code is not 0.  The strict form of
// every polled file operation.
inline void Strict(uint16_t code, uint16_t site) {
  if (code != 0) RunError(code, site);
}

// Ctrl-Break (SIGINT, SIGHUP, SIGTERM) is only noted by the signal
// handler; it takes effect here, called at console output and key reads:
// "^C" is printed and the program ends with 255.
void CheckBreak();
bool BreakPending();
void RequestBreak();  // what the signal handlers and end of scripted input do

// The text "Runtime error NNN at SSSS:OOOO." for the current error.
std::string RuntimeErrorText();

// Hooks the console layer fills: where the "^C" and the run-time error
// report are printed, and what runs as the very last thing at exit.
struct EndHooks {
  void (*write_text)(const std::string&) = nullptr;
  void (*finish)() = nullptr;  // restores the terminal, prints or dumps the screen
};
void SetEndHooks(const EndHooks& hooks);

// Runs body, then the exit handlers, then the run-time error report and
// the end hooks; returns the exit code.  Installs the break signals.
int RunProgram(void (*body)());

// Resets handlers, ExitCode, ErrorAddress, the break flag and the code kept
// by EndFailed (for tests).
void ResetForTest();

}  // namespace rt
