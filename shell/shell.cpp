// SPDX-License-Identifier: MIT
#include "shell/shell.h"

#include "config/config_block.h"
#include "config/save_config.h"
#include "log/activity_log.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/dos/std_output.h"
#include "platform/dos/system.h"
#include "platform/process/run_child.h"
#include "platform/terminal/console.h"

namespace shell {

uint8_t RunMode = actlog::kModeNone;
std::string AbortMessage;

namespace {

// Handler that was registered before MainExitHandler; set by MainSequence and put back when the
// program ends.
rt::ExitHandler previous_handler = nullptr;

// Centres text in the 12 columns from 62. "Indexer" has 7 characters, so (12 - 7) / 2 = 2 and it
// starts at column 64.
void CentredCredit(int row, int colour, const std::string& text) {
  int column = 62 + (12 - static_cast<int>(text.size())) / 2;
  WriteAt(column, row, colour, text);
}

}  // namespace

void WriteAt(int column, int row, int colour, std::string_view text) {
  con::SetForeground(colour);
  con::MoveCursor(column, row);
  con::Write(text);
}

void Abort(const std::string& message) {
  // Line feed before carriage return: the message starts at column 1 of
  // the next row whatever the column was.
  con::Write("\n\r");
  con::Write(message);
  con::Write("\n\r");
  con::Write(config::Config.ProgramTitle.Get());
  con::Write(" ABORTED\r\n");
  AbortMessage = message.substr(0, 255);
  dos::WriteFailureLine(0, message);
  rt::EndFailed(rt::kStrictAbort);
}

std::string CommandWord(const std::string& arg) { return dos::AsciiUpper(arg.substr(0, 8)); }

std::vector<std::string> PassedOverWords(const std::vector<std::string>& args) {
  std::vector<std::string> notes;
  if (args.empty()) return notes;
  const std::string word = CommandWord(args[0]);
  const bool known = word == "COMPILE" || word == "UPDATE" || word == "INSTALL" ||
                     word == "INSTALLB" || word == "GETMAIL";
  if (!known) return notes;
  if (args[0].size() > 8)
    notes.push_back("took " + dos::ShownArg(args[0]) + " as " + word +
                    " (a command word counts to its 8th letter)");
  if (word == "GETMAIL") return notes;
  const bool update = word == "UPDATE";
  for (size_t i = 1; i < args.size(); ++i) {
    if (update && i == 1) continue;
    notes.push_back("passed over " + dos::ShownArg(args[i]) + ": " + word +
                    (update ? " takes one line number (" + dos::ShownArg(args[1]) + ")"
                            : " takes no line number"));
  }
  // UPDATE's line letter is the word's first character as typed.
  if (update && args.size() >= 2 && args[1].size() > 1)
    notes.push_back("took the first letter of " + dos::ShownArg(args[1]) + ": line " +
                    dos::ShownArg(args[1].substr(0, 1)) + ", LASTUSE" +
                    dos::ShownArg(args[1].substr(0, 1)) + ".BBS");
  return notes;
}

void ShowLogo() {
  con::ClearWindow();
  con::SetForeground(con::kWhite);
  WriteAt(75, 2, con::kWhite, "\xDA");
  con::Write("\xC4\xC4\xC4\xBF");
  for (int row = 3; row <= 14; ++row) {
    WriteAt(75, row, con::kWhite, "\xB3");
    WriteAt(79, row, con::kWhite, "\xB3");
  }
  WriteAt(75, 15, con::kWhite, "\xC0");
  con::Write("\xC4\xC4\xC4\xD9");
  std::string title = config::Config.ProgramTitle.Get();
  // Writes the title downwards inside the box, one character a row from row 4. Eleven characters
  // end at row 14; a twelfth would overwrite the bottom border at row 15.
  for (size_t i = 1; i <= title.size(); ++i)
    WriteAt(77, static_cast<int>(i) + 3, con::kLightCyan, std::string_view(&title[i - 1], 1));
  const std::string rule(12, '\xC4');
  WriteAt(62, 7, con::kWhite, rule);
  WriteAt(62, 9, con::kWhite, rule);
  CentredCredit(3, 13, "Mail Waiting");
  CentredCredit(4, 13, "Indexer");
  CentredCredit(12, 10, "for Opus");
  CentredCredit(13, 10, "bulletin");
  CentredCredit(14, 10, "boards");
}

void ShowUsage() {
  con::SetDirectOutput(false);
  WriteAt(4, 4, con::kWhite, "- Compile   Creates Message base indexes");
  WriteAt(4, 5, con::kWhite, "- Update    Refreshes Message base Indexes");
  WriteAt(4, 6, con::kWhite, "- Install   Configure VELLOTAR options");
  WriteAt(2, 8, con::kYellow, "VL3 [Compile] [Update] [Install] [InstallB] [Getmail] [TaskNo]");
  WriteAt(4, 10, con::kWhite, "- InstallB  Configure Vellotar options. Use BIOS");
  WriteAt(4, 11, con::kWhite, "- Getmail   Get Current Mail waiting");
  WriteAt(4, 12, con::kWhite, "- TaskNo    Optional Task Number Support");
}

void MainExitHandler() {
  // Restoring the earlier handler first lets it run after this one.
  rt::SetExitHandler(previous_handler);
  if (config::Config.ActivateLog != 0)
    actlog::WriteLogEntry(RunMode, rt::ExitCode, rt::ErrorAddress, AbortMessage);
}

std::vector<std::string> CompanionCandidates() {
  std::vector<std::string> found;
  dos::SearchRec rec;
  if (dos::FindFirstEntry("Getvl3.exe", 0, &rec) == 0) found.push_back(rec.name);
  // Plain files only: a directory of that name is no program.
  if (dos::FindFirstEntry("getvl3", 0, &rec) == 0) found.push_back(rec.name);
  // Without a slash in the program's own name the directory is taken as ".". This last candidate
  // is added unchecked, so the list is never empty and may name one file twice.
  std::string self = dos::Arg(0);
  size_t slash = self.find_last_of('/');
  found.push_back((slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
                  "/getvl3");
  return found;
}

bool RunCompanionInstall() {
  for (const std::string& program : CompanionCandidates())
    if (dos::RunChild(program, "Install") == 0) return true;
  return false;
}

void MainSequence(const Commands& commands) {
  previous_handler = rt::SetExitHandler(MainExitHandler);
  std::string word = CommandWord(dos::Arg(1));
  dos::SetFailureCommand(word);
  std::vector<std::string> args;
  for (int i = 1; i <= dos::ArgCount(); ++i) args.push_back(dos::Arg(i));
  for (const std::string& note : PassedOverWords(args))
    con::WriteStandardError(dos::FailurePrefix() + ": " + note + "\n");
  if (word == "INSTALLB") {
    con::SetDirectOutput(false);
    word = "INSTALL";
  }
  if (word == "INSTALL") {
    RunMode = actlog::kModeGetMail;
    if (commands.config_editor != nullptr) commands.config_editor();
    // The companion's outcome is not examined; it also runs when the
    // editor was left without saving.  When none could be started at all
    // the settings would wait unseen: the screen says where they are.
    const bool started = RunCompanionInstall();
    con::ClearWindow();
    if (!started) {
      con::WriteLine(dos::Exists(config::kCompanionDataFile)
                         ? std::string("Getvl3 not started: settings left in ") +
                               config::kCompanionDataFile + "; run getvl3 Install here"
                         : std::string("Getvl3 not started"));
    }
    rt::EndProgram(0);
  }
  if (config::Config.DirectScreenWrite == 0) con::SetDirectOutput(false);
  bool get_mail = word == "GETMAIL";
  if (!get_mail) {
    ShowLogo();
    if (commands.init_indexer != nullptr) commands.init_indexer();
  }
  if (word == "UPDATE") {
    if (commands.update != nullptr) commands.update();
  } else if (word == "COMPILE") {
    if (commands.compile != nullptr) commands.compile();
  } else if (get_mail) {
    if (commands.get_mail != nullptr) commands.get_mail();
  } else {
    ShowUsage();
  }
  if (!get_mail) con::MoveCursor(1, 16);
  rt::EndProgram(0);
}

}  // namespace shell
