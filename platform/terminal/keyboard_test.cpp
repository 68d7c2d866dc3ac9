// SPDX-License-Identifier: MIT
#include "platform/terminal/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <string>
#include <vector>

#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"
#include "tests/testlib/fresh_process.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  testboard::FreshProcess fresh_;
};

// Every key up to the end of input, which must end the program with 255.
std::vector<int> KeysUntilEnd() {
  std::vector<int> keys;
  try {
    for (int guard = 0; guard < 1000; ++guard) keys.push_back(con::GetKey());
    ADD_FAILURE() << "no end of input";
  } catch (const rt::ProgramEnd& end) {
    EXPECT_EQ(end.code, 255);
  }
  return keys;
}

std::string RowText(int row) {
  std::string s = con::ScreenRow(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct KeyCase {
  const char* name;
  std::string input;
  std::vector<int> keys;
};

TEST_F(KeyboardTest, ScriptedInputIsBytesWithArrowSequences) {
  const KeyCase cases[] = {
      {"ESC [ arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"ESC O arrows", "\x1bOA\x1bOD", {0, 72, 0, 75}},
      {"LF is Enter, CR stays", "a\nb\r", {'a', 13, 'b', 13}},
      {"lone Esc at the end", "x\x1b", {'x', 27}},
      {"Esc and a letter", "\x1bx", {27, 'x'}},
      {"no arrow: every byte is itself", "\x1b[Z\x1bO", {27, '[', 'Z', 27, 'O'}},
      {"other bytes are themselves", std::string("\x7f\b\x03\0\xb3", 5), {127, 8, 3, 0, 0xB3}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    rt::ResetForTest();
    con::SetKeySourceForTest(c.input);
    EXPECT_EQ(KeysUntilEnd(), c.keys);
  }
}

TEST_F(KeyboardTest, TerminalSequencesGiveDosScanCodes) {
  const KeyCase cases[] = {
      {"arrows, both forms and modified",
       "\x1b[A\x1bOB\x1b[1;5C\x1b[D",
       {0, 72, 0, 80, 0, 77, 0, 75}},
      {"Home and End in all forms",
       "\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~",
       {0, 71, 0, 71, 0, 71, 0, 71, 0, 79, 0, 79, 0, 79, 0, 79}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
      {"F1 to F4", "\x1bOP\x1bOQ\x1b[11~\x1b[[D", {0, 59, 0, 60, 0, 59, 0, 62}},
      {"F5 to F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      {"Enter and Backspace", "\r\n\x7f\b", {13, 13, 8, 8}},
      {"lone Esc", "\x1b", {27}},
      {"Esc then a letter", "\x1bq", {27, 'q'}},
      {"unknown sequences are dropped", "\x1b[99~\x1b[E\x1bOxz", {'z'}},
      {"UTF-8 as code page 437", "\xc3\xa4\xe2\x94\x82\xe2\x98\xba!", {0x84, 0xB3, '!'}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    rt::ResetForTest();
    con::SetTerminalKeySourceForTest(c.input);
    EXPECT_EQ(KeysUntilEnd(), c.keys);
  }
}

TEST_F(KeyboardTest, EndOfInputTakesTheBreakPath) {
  con::Write("Key:");
  con::SetKeySourceForTest("\x1b[A");
  EXPECT_EQ(con::GetKey(), 0);
  EXPECT_EQ(con::GetKey(), 72);  // the scan code still comes first
  EXPECT_THROW(con::GetKey(), rt::ProgramEnd);
  EXPECT_EQ(RowText(1), "Key:^C");
  EXPECT_EQ(rt::ExitCode, 255);

  testboard::ResetProcessState();
  con::SetKeySourceForTest("abc");
  EXPECT_THROW(con::ReadLine(), rt::ProgramEnd);
  EXPECT_EQ(RowText(1), "abc^C");

  // A Ctrl-C byte from a terminal is a break too.
  rt::ResetForTest();
  con::SetTerminalKeySourceForTest("a\x03z");
  EXPECT_EQ(KeysUntilEnd(), std::vector<int>{'a'});
}

struct LineCase {
  const char* name;
  std::string keys;
  size_t keep;
  std::string result;
  std::string shown;
};

TEST_F(KeyboardTest, LineInputEditsEchoesAndKeeps) {
  const LineCase cases[] = {
      {"plain", "hello\r", 126, "hello", "hello"},
      {"LF ends too", "hi\n", 126, "hi", "hi"},
      {"Backspace deletes", "abc\bd\r", 126, "abd", "abd"},
      {"Backspace on nothing", "\b\ba\r", 126, "a", "a"},
      {"Esc clears the line", "abc\x1bxy\r", 126, "xy", "xy"},
      {"extended keys and controls ignored", "a\x1b[Ab\x01\x7f\r", 126, "ab", "ab"},
      {"keep cuts the result", "hello\r", 3, "hel", "hello"},
      {"code page bytes are typed", "\xe1\xb3\r", 126, "\xe1\xb3", "\xe1\xb3"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    con::ResetForTest();
    con::Write(">");
    con::SetKeySourceForTest(c.keys);
    EXPECT_EQ(con::ReadLine(c.keep), c.result);
    EXPECT_EQ(RowText(1), ">" + c.shown);
    EXPECT_EQ(con::CursorColumn(), 1);
    EXPECT_EQ(con::CursorRow(), 2);
  }
}

TEST_F(KeyboardTest, LineInputTakesAtMost126CharactersAndErasesAcrossTheWrap) {
  con::SetKeySourceForTest(std::string(130, 'x') + "\r");
  EXPECT_EQ(con::ReadLine(255), std::string(126, 'x'));
  EXPECT_EQ(con::CellChar(46, 2), 'x');
  EXPECT_EQ(con::CellChar(47, 2), ' ');

  con::ResetForTest();
  con::SetWindow(11, 3, 15, 5);
  con::SetKeySourceForTest("abcdef\b\b\r");
  EXPECT_EQ(con::ReadLine(), "abcd");
  EXPECT_EQ(con::ScreenRow(3).substr(10, 5), "abcd ");
  EXPECT_EQ(con::ScreenRow(4).substr(10, 5), "     ");
  EXPECT_EQ(con::CursorRow(), 2);
}

TEST_F(KeyboardTest, ADescriptorIsReadWithoutHangingOnALoneEsc) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  con::SetKeyDescriptorForTest(fds[0]);
  ASSERT_EQ(write(fds[1], "\x1bOAz\x1b", 5), 5);
  EXPECT_EQ(con::GetKey(), 0);
  EXPECT_EQ(con::GetKey(), 72);
  EXPECT_EQ(con::GetKey(), 'z');
  EXPECT_EQ(con::GetKey(), 27);  // nothing follows within the wait: a lone Esc
  ASSERT_EQ(write(fds[1], "\n", 1), 1);
  EXPECT_EQ(con::GetKey(), 13);
  close(fds[1]);
  EXPECT_THROW(con::GetKey(), rt::ProgramEnd);
  close(fds[0]);
}

// A program run on a pseudo terminal in a child process: what it drew,
// its exit code and the terminal's local modes before and after.
struct TerminalRun {
  std::string output;
  int exit_code = -1;
  tcflag_t lflag_before = 0, lflag_after = 0;
};

TerminalRun RunOnTerminal(void (*body)(), const std::string& keys) {
  TerminalRun run;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  std::string slave_name = ptsname(master);
  termios t;
  tcgetattr(master, &t);
  run.lflag_before = t.c_lflag;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    _exit(rt::RunProgram(body));
  }
  // Keys go in once the program has drawn and has the keyboard in raw mode
  // (the pseudo-terminal's mode, as its master sees it).
  bool sent = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program hung";
      kill(pid, SIGKILL);
      break;
    }
    termios mode{};
    if (!sent && run.output.find("ready") != std::string::npos && tcgetattr(master, &mode) == 0 &&
        (mode.c_lflag & ICANON) == 0) {
      EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
      sent = true;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the child is gone
    run.output.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  tcgetattr(master, &t);
  run.lflag_after = t.c_lflag;
  close(master);
  return run;
}

void ReadyThenKey() {
  con::Init(con::Mode::kScreen);
  con::SetDirectOutput(false);
  con::Write("ready ");
  int key = con::GetKey();
  if (key == 0) key = con::GetKey();
  con::WriteInt(key);
}

void ReadyThenRunError() {
  ReadyThenKey();
  rt::RunError(2, 0x9FE);
}

TEST(KeyboardTerminalTest, RawWhileRunningAndRestoredOnEveryWayOut) {
  struct Case {
    const char* name;
    void (*body)();
    std::string keys;
    int exit_code;
    std::string shown;
  };
  const Case cases[] = {
      {"normal end", ReadyThenKey, "\x1b[B", 0, "80"},
      {"run-time error", ReadyThenRunError, "q", 2, "113\x1b[0m"},
      {"Ctrl-C at a key read", ReadyThenKey, "\x03", 255, "^C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run = RunOnTerminal(c.body, c.keys);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.output.find(c.shown), std::string::npos)
        << run.output.substr(run.output.find("ready"));
    EXPECT_EQ(run.output.find("\x1b[?1049"), std::string::npos);  // no alternate screen
    EXPECT_EQ(run.lflag_after, run.lflag_before);
    EXPECT_NE(run.lflag_before & ICANON, 0u);
  }
}

}  // namespace
