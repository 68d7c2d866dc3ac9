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

// A child's standard output kept for its caller: an unnamed scratch file
// (gone with the last descriptor) that the child writes and the caller
// reads back once the child has ended.
class KeptOutput {
 public:
  KeptOutput() = default;
  ~KeptOutput();
  KeptOutput(KeptOutput&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  KeptOutput& operator=(KeptOutput&& other) noexcept;
  KeptOutput(const KeptOutput&) = delete;
  KeptOutput& operator=(const KeptOutput&) = delete;

  // 0, or the DOS code of the failure to make the scratch file.
  uint16_t Open();
  // What was written, at most limit bytes of it.
  std::string Read(size_t limit) const;

 private:
  friend uint16_t StartChild(const std::string&, const std::vector<std::string>&,
                             const KeptOutput&, int*);
  int fd_ = -1;
};

// As StartChild, with the child's standard output into output (opened).
uint16_t StartChild(const std::string& program, const std::vector<std::string>& args,
                    const KeptOutput& output, int* child);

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
