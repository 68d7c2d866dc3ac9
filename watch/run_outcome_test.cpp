// SPDX-License-Identifier: MIT
#include "watch/run_outcome.h"

#include <gtest/gtest.h>

namespace watch {
namespace {

using namespace std::string_literals;

// What getvl3 and vl3 leave on their outputs, as the watcher captures
// them: getvl3's standard output as it is, vl3's screen as its rows.
TEST(RunOutcome, OnlyTheProgramsOwnEndingsAreFailures) {
  const std::string reading =
      "Jane Doe\0\0\0\0  Found\r\n2 Messages Waiting \r\n"
      "\r\x1b[KReading C:\\OPUS\\MSG\\A1\\4.MSG\r\x1b[KReading C:\\OPUS\\MSG\\A1\\57.MSG\r\n"s;
  const std::string drive =
      "getvl3: drive D: is mapped to /x (VL3_DRIVE_D), which is not a "
      "directory: No such file or directory\n";
  const struct {
    const char* what;
    int code;
    std::string out, err;
    bool failed;
    std::string said;  // why, or the warning
  } cases[] = {
      {"a report with ShowMsgText on", 0, reading, "", false, ""},
      {"a report with ShowMsgText off", 0,
       "Jane Doe\0\0\0\0  Found\r\n2 Messages Waiting \r\n\r\n"s, "", false, ""},
      {"no mail", 0, "Fred\0\0\0\0\0\0\0\0  NOT Found\r\n\r\n"s, "", false, ""},
      {"a warning in a report that did its work", 0, reading, drive, false,
       drive.substr(0, drive.size() - 1)},
      {"no last-caller file", 0, "LASTUSE1.BBS  -  File Not Found\r\n",
       "getvl3: GETMAIL: cannot open LASTUSE1.BBS (/b/LASTUSE1.BBS): No such file or directory\n",
       true,
       "getvl3: GETMAIL: cannot open LASTUSE1.BBS (/b/LASTUSE1.BBS): No such file or directory"},
      {"another line's file name is no ending of line 1", 0,
       "2 Messages Waiting LASTUSE2.BBS  -  File Not Found\r\n", "", false, ""},
      {"no user index, after the caller's name", 0, "Jane Doe\0\0\0\0  Data Files Missing\r\n"s, "",
       true, "Data Files Missing"},
      {"a damaged pair", 0, "Jane Doe      Data Files Damaged - Compile again\r\n", "", true,
       "Data Files Damaged - Compile again"},
      {"no data index", 99, "Jane Doe      Found\r\nData File Missing\r\n\r\n",
       "getvl3: GETMAIL: Data File Missing\n", true, "getvl3: GETMAIL: Data File Missing"},
      {"a run-time error", 5, reading, "", true, ""},
  };
  for (const auto& c : cases) {
    const RunOutcome o = JudgeReport('1', c.code, ChildOutput{c.out, c.err});
    EXPECT_EQ(o.failed, c.failed) << c.what;
    EXPECT_EQ(c.failed ? o.why : o.warning, c.said) << c.what;
  }
}

TEST(RunOutcome, AnIndexRunFailsOnItsAbortRowOrItsExitCode) {
  const std::string title = "VELLOTAR 3\xE1";
  // The screen's rows as vl3 prints them: UTF-8 glyphs, the box at the right.
  const std::string box = std::string(50, ' ') + "\xE2\x94\x82 L \xE2\x94\x82\n";
  const std::string aborted =
      "LASTUSE7.BBS  -  File Not Found" + box + "VELLOTAR 3\xC3\x9F ABORTED" + box;
  const std::string done = "Scanning area 1" + box + "UPDATING" + box;
  const struct {
    const char* what;
    std::string title;
    int code;
    std::string out, err;
    bool failed;
    std::string said;
  } cases[] = {
      {"an abort", title, 0, aborted, "vl3: UPDATE: cannot open LASTUSE7.BBS (/b): gone\n", true,
       "vl3: UPDATE: cannot open LASTUSE7.BBS (/b): gone"},
      {"an abort with nothing on standard error", title, 0, aborted, "", true,
       "LASTUSE7.BBS  -  File Not Found"},
      {"another title's abort row is text on the screen", "BBS", 0, aborted, "", false, ""},
      {"a title with a control byte",
       "A\x01"
       "B",
       0,
       "A\xE2\x98\xBA"
       "B ABORTED\n",
       "", true, "A?B ABORTED"},
      {"a run that did its work", title, 0, done, "", false, ""},
      {"a warning", title, 0, done, "vl3: drive D: is not a directory\n", false,
       "vl3: drive D: is not a directory"},
      {"Ctrl-Break", title, 255, done, "", true, ""},
  };
  for (const auto& c : cases) {
    const RunOutcome o = JudgeIndexRun(c.title, c.code, ChildOutput{c.out, c.err});
    EXPECT_EQ(o.failed, c.failed) << c.what;
    EXPECT_EQ(c.failed ? o.why : o.warning, c.said) << c.what;
  }
}

}  // namespace
}  // namespace watch
