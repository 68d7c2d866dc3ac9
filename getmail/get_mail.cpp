// SPDX-License-Identifier: MIT
#include "getmail/get_mail.h"

#include <cerrno>
#include <vector>

#include "config/display_names.h"
#include "getmail/caller_lookup.h"
#include "getmail/error_sites.h"
#include "getmail/mail_report.h"
#include "getmail/own_mail.h"
#include "getmail/task.h"
#include "log/exit_logging.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/dos/shadow_file.h"
#include "platform/dos/std_output.h"
#include "platform/dos/system.h"

namespace getmail {

namespace {

std::string saved_directory;

// Set while a report is owed: the display files the exit handler empties.
struct PendingReport {
  bool pending = false;
  std::string list_path;
  std::string text_path;
  // The first display file that could not be emptied, for the log, and
  // every one told of on standard error.
  std::string problem;
  std::vector<std::string> told;
} pending_report;

bool IsAbsolute(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') ||
         (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

// The report enters area directories; a relative OutputPath must still
// name the files of the start directory when the run ends on the way.
std::string Anchored(const std::string& path) {
  if (IsAbsolute(path) || saved_directory.empty()) return path;
  std::string dir = saved_directory;
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir + path;
}

// A display file that still holds an earlier caller's list, or may, as
// the sysop reads it: on standard error at once (a run that then hangs has
// said it), and in the log entry of a run that ends without a report.
void DisplayFileProblem(const std::string& path, const std::string& host, uint16_t code,
                        const std::string& reason) {
  for (const std::string& t : pending_report.told)
    if (t == path) return;
  pending_report.told.push_back(path);
  dos::NoteFailure("empty", path, host, code,
                   reason + "; it may still hold an earlier caller's list");
  con::WriteStandardError(dos::FailureLine(0, {}));
  if (pending_report.problem.empty())
    pending_report.problem = "cannot empty " + dos::TerminalSafe(path) + ": " + reason;
}

// Empties a display file (it keeps its name, owner and mode); one that
// cannot be emptied (made read-only) is removed instead.  A file that is
// not there needs nothing.  Runs as the run begins and as it ends, where
// it must not fail again.
void EmptyIfPresent(const std::string& path) {
  if (path.empty()) return;
  std::string host;
  const uint16_t found = dos::ResolvePath(path, &host);
  if (found == dos::kFileNotFound) return;
  if (found != dos::kOk) {
    DisplayFileProblem(path, host, found, dos::FailureReason(found, errno, path));
    return;
  }
  dos::File f;
  const uint16_t emptied = f.Create(path);
  const int err = errno;
  if (emptied == 0) {
    f.Close();
    return;
  }
  if (dos::DeleteFile(path) == 0) return;
  DisplayFileProblem(path, host, emptied,
                     dos::FailureReason(emptied, err, path) + ", nor can it be removed");
}

CallerMail caller;

void RunFlow(const Settings& s, const std::string& task_parameter) {
  saved_directory = dos::GetCurrentDir();
  const char letter = TaskLetter(task_parameter);
  const std::string suffix = TaskSuffix(letter);
  pending_report.list_path = Anchored(config::MailListPath(s.OutputPath, suffix));
  pending_report.text_path = Anchored(config::MessageTextPath(s.OutputPath, suffix));
  pending_report.pending = true;
  // Before anything that can wait (a board file on a stuck mount, the
  // index): whatever becomes of this run, the board no longer has the
  // earlier caller's list and texts to show.
  EmptyIfPresent(pending_report.list_path);
  EmptyIfPresent(pending_report.text_path);
  // Nor in what a killed run left beside them.
  dos::RemoveLeftoverShadows({pending_report.list_path, pending_report.text_path});

  caller = CallerMail{};
  FindCaller(letter, &caller);
  const bool has_mail =
      LookUpCallerMail(s.OutputPath, &caller) && KeepOwnMail(s.ShowMsgText != 0, &caller);
  WriteReport(has_mail, s, suffix, &caller);
  pending_report.pending = false;

  rt::Strict(dos::ChangeDir(saved_directory), sites::kBackToStart);
}

}  // namespace

void ReportExitHandler() {
  if (pending_report.pending) {
    pending_report.pending = false;
    // The texts may be this caller's, put in place before the list failed.
    EmptyIfPresent(pending_report.list_path);
    EmptyIfPresent(pending_report.text_path);
    actlog::ExitLogNote = pending_report.problem;
  }
  actlog::GetMailExitHandler();
}

const std::string& SavedDirectory() { return saved_directory; }
bool ReportPending() { return pending_report.pending; }

void GetMailEntry(SettingsSource settings, void (*install_hand_off)(), bool after_command_word) {
  actlog::ExitMessage.clear();
  actlog::ExitLogNote.clear();
  pending_report = PendingReport{};
  const Settings at_start = settings();
  actlog::GetMailLogActive = at_start.ActivateLog != 0;
  rt::SetExitHandler(ReportExitHandler);
  std::vector<std::string> params;
  for (int i = 1; i <= dos::ArgCount(); ++i) params.push_back(dos::Arg(i));
  const std::string task_parameter = TaskParameterFrom(params);
  // The task word is taken as it always was; what of the command line
  // does not count is said, so that "getvl3 12" is not taken for line 12.
  for (const std::string& note : TaskWordNotes(params, after_command_word))
    con::WriteStandardError(dos::FailurePrefix() + ": " + note + "\n");
  if (task_parameter == "INSTALL") {
    if (install_hand_off) install_hand_off();
    // The exit handler logs by the flag the hand-off left in the block:
    // an installed ActivateLog logs this very run.
    actlog::GetMailLogActive = settings().ActivateLog != 0;
    rt::EndProgram(0);
  }
  RunFlow(at_start, task_parameter);
}

}  // namespace getmail
