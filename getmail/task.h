// SPDX-License-Identifier: MIT
// The task parameter and the names it selects.  A multi-line board runs
// one get-mail process per line; the task letter keeps the lines' files
// apart.
#pragma once
#include <string>
#include <vector>

namespace getmail {

// From the command-line parameters (Arg(1) onwards): none gives "R", one
// gives it, two or more give the second; cut to 12, a..z upper-cased.
std::string TaskParameterFrom(const std::vector<std::string>& params);

// What the command line's words lose on their way to the task parameter,
// one text each for standard error: every word passed over (only one is
// taken), and a task word of which only the first letter counts ("12" is
// line 1).  after_command_word: params[0] is the program's own command
// word (vl3 GETMAIL), which is neither.  What is taken stays as above.
std::vector<std::string> TaskWordNotes(const std::vector<std::string>& params,
                                       bool after_command_word);

// First character of the parameter, G (the command word GETMAIL) becoming
// the default task R.
char TaskLetter(const std::string& task_parameter);

// Empty for the default task R, else the letter: appended to the names of
// the display files, so a single-line board's files carry no suffix.
std::string TaskSuffix(char task_letter);

// "LASTUSE" + letter + ".BBS": LASTUSER.BBS for the default task.
std::string LastCallerFileName(char task_letter);

}  // namespace getmail
