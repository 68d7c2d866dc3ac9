// SPDX-License-Identifier: MIT
// Programs run beside the caller: started without waiting, reaped when
// they end.  A child gets no terminal input (standard input is the null
// device) and runs in a process group of its own, so a Ctrl-C typed at
// the caller's terminal stops the caller only, which then waits for the
// child to finish its work.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

struct ChildEnd {
  int child = 0;      // the id StartChild gave
  int exit_code = 0;  // valid when signal == 0
  int signal = 0;     // the signal that ended it, or 0
};

// Starts program (a host path, run directly, no shell) with args in the
// current directory.  Its standard output goes to the null device unless
// keep_output, then to the caller's standard error.  Returns 0 and the
// child's id, or a DOS code (2 when the program cannot be run).
uint16_t StartChild(const std::string& program, const std::vector<std::string>& args,
                    bool keep_output, int* child);

// As StartChild, with the child's standard output and standard error each
// in a file of its own that no other process sees (unlinked from the
// start), so that what a run said can be read once it has ended.  Free
// both with CloseCapture.  env: NAME=value words set for the child alone.
uint16_t StartCapturedChild(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, int* child, int* out_file,
                            int* err_file);
// The last max_bytes of a capture file.
std::string CapturedTail(int file, size_t max_bytes);
void CloseCapture(int file);

// Stops a child and everything it started (its process group) at once.
void KillChild(int child);

// The children that have ended, without waiting.
void ReapEndedChildren(std::vector<ChildEnd>* ended);

// Waits for one child to end.
ChildEnd WaitForChild(int child);

// True when path names a file this process may run: a regular file with
// execute permission that is no DOS program file (one starting with MZ).
bool IsRunnableProgram(const std::string& host_path);

// The host path of the current directory, or empty.
std::string CurrentHostDirectory();

// The directory of the running program file.
std::string OwnProgramDirectory();

}  // namespace dos
