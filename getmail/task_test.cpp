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

}  // namespace
}  // namespace getmail
