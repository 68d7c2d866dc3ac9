// SPDX-License-Identifier: MIT
#include "shell/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "config/config_block.h"
#include "platform/dos/runtime.h"
#include "platform/dos/system.h"
#include "platform/terminal/console.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"

namespace {

// The cut matters to the commands: INSTALLBIOS becomes INSTALLB and is accepted, while COMPILE12
// becomes COMPILE1 and matches nothing. The byte E4 stays as it is, since only a to z are changed.
TEST(CommandWord, IsCutToEightThenUpperCased) {
  const std::pair<const char*, const char*> cases[] = {
      {"install", "INSTALL"},
      {"Install", "INSTALL"},
      {"installb", "INSTALLB"},
      {"INSTALLBIOS", "INSTALLB"},
      {"COMPILE12", "COMPILE1"},
      {"GETMAILS", "GETMAILS"},
      {"", ""},
      {"upd\xe4te", "UPD\xe4TE"},
  };
  for (const auto& [arg, word] : cases) EXPECT_EQ(shell::CommandWord(arg), word) << arg;
}

// What a command does not take is told, word by word; what it takes, and
// the words of GETMAIL and of the usage text, are not.
TEST(PassedOverWords, SayWhatTheCommandDoesNotTake) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {{}, {}},
      {{"COMPILE"}, {}},
      {{"UPDATE", "1"}, {}},
      {{"compile", "1"}, {"passed over 1: COMPILE takes no line number"}},
      {{"Install", "now"}, {"passed over now: INSTALL takes no line number"}},
      {{"UPDATE", "1", "2"}, {"passed over 2: UPDATE takes one line number (1)"}},
      {{"update", "12"}, {"took the first letter of 12: line 1, LASTUSE1.BBS"}},
      {{"UPDATE", "ab", "c\x07"},
       {"passed over c?: UPDATE takes one line number (ab)",
        "took the first letter of ab: line a, LASTUSEa.BBS"}},
      {{"INSTALLBIOS"}, {"took INSTALLBIOS as INSTALLB (a command word counts to its 8th letter)"}},
      {{"GETMAIL", "1", "2"}, {}},
      {{"COMPILE12", "1"}, {}},
      {{"help", "me"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    EXPECT_EQ(shell::PassedOverWords(c.args), c.notes);
  }
}

TEST(Abort, StartsTheMessageAtColumnOneOfTheNextRowAndEndsWithZero) {
  testboard::FreshProcess fresh;
  // Starting at column 30 of row 5 shows that the line feed and carriage return both take effect:
  // message on row 6, title on row 7, cursor on row 8.
  con::MoveCursor(30, 5);
  try {
    shell::Abort("User-File is Missing");
    FAIL() << "Abort returned";
  } catch (const rt::ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_EQ(con::ScreenRow(6).substr(0, 20), "User-File is Missing");
  EXPECT_EQ(con::ScreenRow(7).substr(0, 19), "VELLOTAR 3\xE1 ABORTED");
  EXPECT_EQ(con::ScreenCursorRow(), 8);
  EXPECT_EQ(con::ScreenCursorColumn(), 1);
  EXPECT_EQ(shell::AbortMessage, "User-File is Missing");
  shell::AbortMessage.clear();
}

// What each command target saw when it ran: whether the start-up box was
// on the screen, DirectOutput and RunMode.
std::string steps;
void Note(const char* name) {
  steps += name;
  // DA is the top left corner of the logo box, which ShowLogo puts at column 75, row 2.
  steps += con::CellChar(75, 2) == 0xDA ? "+logo" : "";
  steps += con::DirectOutput() ? "+direct" : "";
  steps += "+mode" + std::to_string(shell::RunMode) + ";";
}

struct Outcome {
  std::string steps;
  int code;
  int cursor_column, cursor_row;
  bool direct_at_end;
  std::string first_row;
};

Outcome RunWords(std::vector<std::string> words, bool direct_screen_write) {
  testboard::TempDir dir;  // no companion program here
  char old[4096];
  EXPECT_NE(getcwd(old, sizeof old), nullptr);
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  testboard::FreshProcess fresh;
  shell::RunMode = 0;
  steps.clear();
  config::Config.DirectScreenWrite = direct_screen_write ? 1 : 0;
  words.insert(words.begin(), "vl3");
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must not be changed from here on. "vl3" has
  // no slash, so the last companion candidate is ./getvl3 in the empty directory.
  for (auto& w : words) argv.push_back(w.data());
  dos::SetCommandLine(static_cast<int>(argv.size()), argv.data());

  // Lambdas that capture nothing convert to the plain function pointers of Commands, so the stubs
  // can report only through globals.
  shell::Commands commands;
  commands.init_indexer = [] { Note("init"); };
  commands.compile = [] {
    Note("compile");
    // The window begins at row 4, so the shell's closing move to row 16 lands on screen row 4 + 16
    // - 1 = 19, as the compile case expects.
    con::SetWindow(1, 4, 60, 25);
  };
  commands.update = [] { Note("update"); };
  commands.get_mail = [] {
    Note("getmail");
    con::MoveCursor(5, 7);
  };
  commands.config_editor = [] {
    Note("editor");
    con::Write("edited");
  };
  Outcome run{};
  try {
    shell::MainSequence(commands);
  } catch (const rt::ProgramEnd& end) {
    run.code = end.code;
  }
  run.steps = steps;
  run.cursor_column = con::ScreenCursorColumn();
  run.cursor_row = con::ScreenCursorRow();
  run.direct_at_end = con::DirectOutput();
  run.first_row = con::ScreenRow(1);
  EXPECT_EQ(run.first_row.find("edited"), std::string::npos)
      << "INSTALL clears what the editor left";
  config::Config.DirectScreenWrite = 0;
  shell::RunMode = 0;
  EXPECT_EQ(chdir(old), 0);
  return run;
}

TEST(MainSequence, RunsTheStepsOfEachCommandInOrder) {
  struct Case {
    std::vector<std::string> words;
    bool direct_screen_write;
    const char* steps;
    int cursor_column, cursor_row;
    bool direct_at_end;
  };
  const Case cases[] = {
      {{}, true, "init+logo+direct+mode0;", 1, 16, false},
      {{"HELP"}, false, "init+logo+mode0;", 1, 16, false},
      {{"compile"}, true, "init+logo+direct+mode0;compile+logo+direct+mode0;", 1, 19, true},
      {{"Update", "2"}, false, "init+logo+mode0;update+logo+mode0;", 1, 16, false},
      {{"GETMAIL"}, true, "getmail+direct+mode0;", 5, 7, true},
      // No companion to be found: the cleared screen says so.
      {{"install"}, false, "editor+direct+mode3;", 1, 2, true},
      {{"INSTALLBIOS"}, true, "editor+mode3;", 1, 2, false},
  };
  for (const Case& c : cases) {
    std::string name = c.words.empty() ? "(none)" : c.words[0];
    Outcome run = RunWords(c.words, c.direct_screen_write);
    EXPECT_EQ(run.code, 0) << name;
    EXPECT_EQ(run.steps, c.steps) << name;
    EXPECT_EQ(run.cursor_column, c.cursor_column) << name;
    EXPECT_EQ(run.cursor_row, c.cursor_row) << name;
    EXPECT_EQ(run.direct_at_end, c.direct_at_end) << name;
    const bool install = run.steps.rfind("editor", 0) == 0;
    // The two spaces after "started" rule out the longer message, which goes on with a colon and
    // names the data file.
    EXPECT_EQ(run.first_row.rfind("Getvl3 not started  ", 0) == 0, install)
        << name << run.first_row;
  }
}

std::string chain;
void Earlier() { chain += "earlier;"; }

TEST(MainExitHandler, HandsOnToTheHandlerRegisteredBeforeIt) {
  testboard::FreshProcess fresh;
  chain.clear();
  // Earlier must be registered before MainSequence runs, so that it is the handler MainExitHandler
  // saves and puts back.
  rt::SetExitHandler(Earlier);
  EXPECT_EQ(rt::RunProgram([] {
              shell::Commands none;
              shell::MainSequence(none);
            }),
            0);
  EXPECT_EQ(chain, "earlier;");
}

}  // namespace
