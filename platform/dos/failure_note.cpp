// SPDX-License-Identifier: MIT
#include "platform/dos/failure_note.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/std_output.h"
#include "platform/dos/system.h"

namespace dos {

namespace {

struct Note {
  bool noted = false;
  std::string action, dos_path, host_path, reason;
  uint16_t code = 0;
};

Note& Latest() {
  static Note note;
  return note;
}

std::string& Command() {
  static std::string command;
  return command;
}

// The errno that leads to code, so that its text is the cause.
bool Explains(int err, uint16_t code) {
  if (err == 0) return false;
  if (FromErrno(err) == code) return true;
  // What the plain-file check gives for a FIFO, a device or a directory.
  return code == kAccessDenied && (err == ENXIO || err == ENODEV || err == EISDIR);
}

// A host path as the sysop can find it from anywhere: a relative one is
// taken from the current directory at the time of the failure.
std::string Absolute(const std::string& host) {
  if (host.empty() || host[0] == '/') return host;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return host;
  std::string dir = cwd;
  if (dir.back() != '/') dir += '/';
  return dir + (host.compare(0, 2, "./") == 0 ? host.substr(2) : host);
}

}  // namespace

std::string TerminalSafe(std::string text) {
  for (char& c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return text;
}

std::string ProgramName() {
  const std::string self = Arg(0);
  const size_t slash = self.find_last_of('/');
  return slash == std::string::npos ? self : self.substr(slash + 1);
}

void SetFailureCommand(const std::string& command) { Command() = command; }

std::string FailurePrefix() {
  return Command().empty() ? ProgramName() : ProgramName() + ": " + Command();
}

std::string FailureReason(uint16_t code, int err, const std::string& dos_path) {
  if (code == kBadDrive) {
    const char drive = dos_path.size() >= 2 && dos_path[1] == ':' ? dos_path[0] : '?';
    const char upper = AsciiUpper(drive);
    return std::string("drive ") + upper + ": is not mapped (set VL3_DRIVE_" + upper + ")";
  }
  if (code == kAccessDenied && (err == ENXIO || err == ENODEV)) return "not a plain file";
  if (Explains(err, code)) return std::strerror(err);
  switch (code) {
    case kFileNotFound:
    case kPathNotFound: return std::strerror(ENOENT);
    case kTooManyOpenFiles: return std::strerror(EMFILE);
    case kAccessDenied: return std::strerror(EACCES);
    case kReadPastEnd: return "the file ends early";
    case kShortWrite: return std::strerror(ENOSPC);
    case kFileNotOpen: return "the file is not open";
    case kDiskReadFault:
    case kDiskWriteFault: return std::strerror(EIO);
    default: return "DOS error " + std::to_string(code);
  }
}

std::string NotedReason(uint16_t code) {
  const Note& n = Latest();
  return n.noted && n.code == code ? n.reason : FailureReason(code, 0, {});
}

void NoteFailure(const char* action, const std::string& dos_path, const std::string& host_path,
                 uint16_t code, int err) {
  NoteFailure(action, dos_path, host_path, code, FailureReason(code, err, dos_path));
}

void NoteFailure(const char* action, const std::string& dos_path, const std::string& host_path,
                 uint16_t code, const std::string& reason) {
  Note& n = Latest();
  n.noted = true;
  n.action = action;
  n.dos_path = dos_path;
  // A host path that is the DOS path itself (a Linux path in a setting)
  // is not said twice.
  // A drive without a mapping maps to nothing.
  const std::string host = code == kBadDrive ? std::string() : Absolute(host_path);
  n.host_path = host == dos_path ? std::string() : host;
  n.code = code;
  n.reason = reason;
}

void NoteFileProblem(const char* action, const std::string& dos_path, const std::string& reason) {
  std::string host;
  ResolveForCreate(dos_path, &host);
  NoteFailure(action, dos_path, host, 0, reason);
}

std::string FailureLine(uint16_t code, const std::string& what_failed) {
  std::string line = FailurePrefix() + ": ";
  const Note& n = Latest();
  if (n.noted && (code == 0 || n.code == code)) {
    line += "cannot " + n.action + " " + n.dos_path;
    if (!n.host_path.empty()) line += " (" + n.host_path + ")";
    line += ": " + n.reason;
  } else {
    line += what_failed;
  }
  return TerminalSafe(line) + "\n";
}

void WriteFailureLine(uint16_t code, const std::string& what_failed) {
  con::WriteStandardError(FailureLine(code, what_failed));
}

void StartDriveMappings() {
  const std::string report = AnchorDriveMappings();
  size_t at = 0;
  while (at < report.size()) {
    const size_t end = report.find('\n', at);
    con::WriteStandardError(TerminalSafe(ProgramName() + ": " + report.substr(at, end - at)) +
                            "\n");
    at = end + 1;
  }
}

void ForgetFailure() { Latest() = Note{}; }

void RenameNotedFailure(const std::string& dos_path) {
  Note& n = Latest();
  if (!n.noted) return;
  n.dos_path = dos_path;
  if (n.host_path == dos_path) n.host_path.clear();
}

void SayHandledFailure(const std::string& what_instead) {
  std::string line = FailureLine(0, what_instead);
  line.pop_back();
  if (Latest().noted) line += "; " + TerminalSafe(what_instead);
  con::WriteStandardError(line + "\n");
  ForgetFailure();
}

}  // namespace dos
