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
// The same from the running program's command line.
std::string TaskParameterFromCommandLine();

// First character of the parameter, G (the command word GETMAIL) becoming
// the default task R.
char TaskLetter(const std::string& task_parameter);

// Empty for the default task R, else the letter: appended to the names of
// the display files, so a single-line board's files carry no suffix.
std::string TaskSuffix(char task_letter);

// "LASTUSE" + letter + ".BBS": LASTUSER.BBS for the default task.
std::string LastCallerFileName(char task_letter);

}  // namespace getmail
