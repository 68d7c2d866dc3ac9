// SPDX-License-Identifier: MIT
// What a run was doing when it failed, for the one line on standard error
// that tells the sysop what failed and where:
//
//   vl3: COMPILE: cannot open C:\OPUS\USER.BBS (/srv/dosbox/c/OPUS/USER.BBS): No such file or
//   directory
//
// Every file service of this layer notes its failures here (the DOS path
// it was given, the Linux path that mapped to, the system's reason); the
// run-time error path and the indexer's abort print the latest one.  The
// screen, the exit code and the log are not touched.
#pragma once
#include <cstdint>
#include <string>

namespace dos {

// The command the line names (COMPILE, UPDATE, GETMAIL, INSTALL); empty
// leaves it out.  The program is the name it was started by.
void SetFailureCommand(const std::string& command);

// A failed file service: what it could not do ("open", "create", "read",
// "write", "rename", "delete", "enter", "search", "lock"), the DOS path,
// the host path it mapped to (empty when it maps to none), the DOS code
// and the errno of the failing call (0 when there was none).
void NoteFailure(const char* action, const std::string& dos_path, const std::string& host_path,
                 uint16_t code, int err);
// A failure that no DOS code describes, with its reason in words.
void NoteFailure(const char* action, const std::string& dos_path, const std::string& host_path,
                 uint16_t code, const std::string& reason);

// A file that the run cannot go on with although no service failed (a
// damaged index, a board too big): action as above, the reason in words.
void NoteFileProblem(const char* action, const std::string& dos_path, const std::string& reason);

// The system's reason for a DOS code, from the errno of the failing call
// when it is the cause of that code.  For a drive without a mapping the
// text says which variable to set.
std::string FailureReason(uint16_t code, int err, const std::string& dos_path);

// The reason of the latest noted failure when it was noted with code (the
// call that just failed with it), else FailureReason of the code alone:
// for a message of the caller's own, in the system's words.
std::string NotedReason(uint16_t code);

// The whole line, with its line end, for a run that ends with code (0: an
// abort).  It describes the latest noted failure when one is noted with
// that code (any code for an abort), else it gives what_failed.  Control
// bytes (from a hostile setting) are shown as "?".
std::string FailureLine(uint16_t code, const std::string& what_failed);
void WriteFailureLine(uint16_t code, const std::string& what_failed);

// Text from outside (a path from a setting, a word typed on the command
// line) as a terminal may show it: every control byte becomes "?".
std::string TerminalSafe(std::string text);

// The name the program was started by ("vl3"), which begins such lines.
std::string ProgramName();
// What begins such a line: the name and the command ("vl3: COMPILE").
std::string FailurePrefix();

// At start: anchors the drive mappings (AnchorDriveMappings) and says on
// standard error which of them name no directory, before the run meets
// that in the middle of its work.
void StartDriveMappings();

// Forgets the noted failure (a failure that was handled, and tests).
void ForgetFailure();

// Gives the latest noted failure the DOS path the sysop knows the file by:
// a bare name opened in the current directory ("Dir.BBS") is named by its
// whole path.  The Linux path and the reason stay.
void RenameNotedFailure(const std::string& dos_path);

// A failure the run goes on after: the latest noted one is said on
// standard error as the line of an ending would say it, followed by what
// the run does without the file ("the area's description is left out"),
// and is forgotten, so that a later ending does not name it.
void SayHandledFailure(const std::string& what_instead);

}  // namespace dos
