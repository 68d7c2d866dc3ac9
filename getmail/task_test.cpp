// SPDX-License-Identifier: MIT
#include "getmail/task.h"

#include <gtest/gtest.h>

namespace getmail {
namespace {

struct TaskCase {
  std::vector<std::string> params;
  std::string parameter;
  char letter;
  std::string suffix;
  std::string last_caller;
};

TEST(Task, ParameterLetterSuffixAndLastCallerFile) {
  // From two words on, the second one counts: {"a", "b", "c"} gives B. A parameter starting with G
  // or R yields letter R with an empty suffix, while "12" yields '1' and LASTUSE1.BBS. The
  // 16-letter word comes back cut to 12.
  const TaskCase cases[] = {
      {{}, "R", 'R', "", "LASTUSER.BBS"},                 // GETVL3 alone
      {{"2"}, "2", '2', "2", "LASTUSE2.BBS"},             // GETVL3 2
      {{"GETMAIL"}, "GETMAIL", 'R', "", "LASTUSER.BBS"},  // VL3 GETMAIL
      {{"GETMAIL", "2"}, "2", '2', "2", "LASTUSE2.BBS"},  // VL3 GETMAIL 2
      {{"getmail", "r"}, "R", 'R', "", "LASTUSER.BBS"},
      {{"g"}, "G", 'R', "", "LASTUSER.BBS"},
      {{"12"}, "12", '1', "1", "LASTUSE1.BBS"},
      {{"install"}, "INSTALL", 'I', "I", "LASTUSEI.BBS"},
      {{"InstallB"}, "INSTALLB", 'I', "I", "LASTUSEI.BBS"},
      {{"a", "b", "c"}, "B", 'B', "B", "LASTUSEB.BBS"},
      {{"abcdefghijklmnop"}, "ABCDEFGHIJKL", 'A', "A", "LASTUSEA.BBS"},
      {{"\xE4x"}, "\xE4X", '\xE4', "\xE4", "LASTUSE\xE4.BBS"},  // only a..z change case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    const std::string p = TaskParameterFrom(c.params);
    EXPECT_EQ(p, c.parameter);
    EXPECT_EQ(TaskLetter(p), c.letter);
    EXPECT_EQ(TaskSuffix(TaskLetter(p)), c.suffix);
    EXPECT_EQ(LastCallerFileName(TaskLetter(p)), c.last_caller);
  }
}

// Each word that does not count, and a task word cut to its first
// letter, is told; the command word of vl3 and a one-letter word are not.
TEST(Task, WordNotesSayWhatOfTheCommandLineDoesNotCount) {
  struct Case {
    std::vector<std::string> params;
    bool after_command_word;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {{}, false, {}},
      {{"1"}, false, {}},
      {{"g"}, false, {}},
      {{"install"}, false, {}},
      {{"12"}, false, {"took the first letter of 12: line 1, LASTUSE1.BBS"}},
      {{"go"}, false, {"took the first letter of go: line R, LASTUSER.BBS"}},
      {{"InstallB"}, false, {"took the first letter of InstallB: line I, LASTUSEI.BBS"}},
      {{"1", "2"},
       false,
       {"passed over 1: of two or more words the second is the line number (2)"}},
      {{"1", "23", "x\x1B"},
       false,
       {"passed over 1: of two or more words the second is the line number (23)",
        "passed over x?: of two or more words the second is the line number (23)",
        "took the first letter of 23: line 2, LASTUSE2.BBS"}},
      {{"GETMAIL"}, true, {}},
      {{"getmail", "2"}, true, {}},
      {{"GETMAIL", "12"}, true, {"took the first letter of 12: line 1, LASTUSE1.BBS"}},
      {{"GETMAIL", "1", "2"}, true, {"passed over 2: GETMAIL takes one line number (1)"}},
      {{std::string(50, '7')},
       false,
       {"took the first letter of " + std::string(37, '7') + "...: line 7, LASTUSE7.BBS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.empty() ? "(none)" : c.params.back());
    EXPECT_EQ(TaskWordNotes(c.params, c.after_command_word), c.notes);
  }
}

}  // namespace
}  // namespace getmail
