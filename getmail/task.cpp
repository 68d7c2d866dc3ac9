// SPDX-License-Identifier: MIT
#include "getmail/task.h"

#include <utility>

#include "platform/dos/ascii_case.h"
#include "platform/dos/system.h"

namespace getmail {

std::string TaskParameterFrom(const std::vector<std::string>& params) {
  std::string p = "R";
  if (params.size() == 1) p = params[0];
  if (params.size() >= 2) p = params[1];
  if (p.size() > 12) p.resize(12);
  return dos::AsciiUpper(std::move(p));
}

std::vector<std::string> TaskWordNotes(const std::vector<std::string>& params,
                                       bool after_command_word) {
  std::vector<std::string> notes;
  if (params.empty()) return notes;
  const size_t taken = params.size() == 1 ? 0 : 1;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i == taken || (after_command_word && i == 0)) continue;
    notes.push_back("passed over " + dos::ShownArg(params[i]) + ": " +
                    (after_command_word ? "GETMAIL takes one line number ("
                                        : "of two or more words the second is the line number (") +
                    dos::ShownArg(params[taken]) + ")");
  }
  if (after_command_word && taken == 0) return notes;
  const std::string parameter = TaskParameterFrom(params);
  if (params[taken].size() > 1 && parameter != "INSTALL") {
    const char letter = TaskLetter(parameter);
    notes.push_back("took the first letter of " + dos::ShownArg(params[taken]) + ": line " +
                    dos::ShownArg(std::string(1, letter)) + ", " +
                    dos::ShownArg(LastCallerFileName(letter)));
  }
  return notes;
}

char TaskLetter(const std::string& task_parameter) {
  // The command line never yields an empty word; should one get here, it
  // stands for the default task like no word at all.
  char c = task_parameter.empty() ? 'R' : task_parameter[0];
  return c == 'G' ? 'R' : c;
}

std::string TaskSuffix(char task_letter) {
  return task_letter == 'R' ? std::string() : std::string(1, task_letter);
}

std::string LastCallerFileName(char task_letter) {
  return std::string("LASTUSE") + task_letter + ".BBS";
}

}  // namespace getmail
