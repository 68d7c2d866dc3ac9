#include "getmail/get_mail.h"

#include "getmail/caller_lookup.h"
#include "getmail/error_sites.h"
#include "getmail/mail_report.h"
#include "getmail/own_mail.h"
#include "getmail/task.h"
#include "log/exit_logging.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/failure_note.h"
#include "platform/runtime.h"
#include "platform/std_output.h"

namespace getmail {

namespace {

std::string saved_directory;

// Set while a report is owed: the display files the exit handler empties.
struct PendingReport {
  bool pending = false;
  std::string list_path;
  std::string text_path;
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

// A path as a terminal may show it: a control byte (a hostile setting)
// becomes "?".
std::string Shown(std::string text) {
  for (char& c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return text;
}

// A failure ending must not leave the previous caller's list for the board
// to show.  This runs while the program ends and must not fail again: a
// file that cannot be emptied (made read-only) is removed instead, and
// when neither works the sysop is told on standard error.
void EmptyIfPresent(const std::string& path) {
  if (path.empty() || !dos::Exists(path)) return;
  dos::File f;
  if (f.Create(path) == 0) {
    f.Close();
    return;
  }
  if (dos::DeleteFile(path) == 0) return;
  std::string host;
  dos::ResolvePath(path, &host);
  con::WriteStandardError(
      Shown(dos::ProgramName() + ": " + path + " (" + host) +
      ") can be neither emptied nor removed: it still holds an earlier caller's list\n");
}

CallerMail caller;

void RunFlow(const Settings& s, const std::string& task_parameter) {
  saved_directory = dos::GetCurrentDir();
  const char letter = TaskLetter(task_parameter);
  const std::string suffix = TaskSuffix(letter);
  pending_report.list_path = Anchored(MailListPath(s.OutputPath, suffix));
  pending_report.text_path = Anchored(MessageTextPath(s.OutputPath, suffix));
  pending_report.pending = true;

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
    EmptyIfPresent(pending_report.list_path);
    EmptyIfPresent(pending_report.text_path);
  }
  actlog::GetMailExitHandler();
}

const std::string& SavedDirectory() { return saved_directory; }
bool ReportPending() { return pending_report.pending; }

void GetMailEntry(SettingsSource settings, void (*install_hand_off)()) {
  actlog::ExitMessage.clear();
  pending_report = PendingReport{};
  const Settings at_start = settings();
  actlog::GetMailLogActive = at_start.ActivateLog != 0;
  rt::SetExitHandler(ReportExitHandler);
  const std::string task_parameter = TaskParameterFromCommandLine();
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
