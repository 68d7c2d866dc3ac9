// SPDX-License-Identifier: MIT
// The editor on a real terminal: VL3 INSTALL and INSTALLB run in a tmux
// pane of 80 x 25, keys typed with send-keys, the pane read with
// capture-pane.  The terminal must show the same screen as the screen
// dump of a scripted run, and get its old mode back at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/testlib/board.h"
#include "tests/testlib/terminal_replay.h"

namespace {

namespace fs = std::filesystem;

// Runs a shell command; its standard output.
std::string Shell(const std::string& command, int* status = nullptr) {
  const testboard::RunResult r = testboard::RunShell(command);
  if (status) *status = r.exit_code;
  return r.out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Long enough for a machine busy with other work: every wait ends as soon
// as what it waits for is there.
constexpr int kDeadlineSeconds = 30;

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool HaveTmux() { return Shell("command -v tmux").find("tmux") != std::string::npos; }

class Tmux {
 public:
  explicit Tmux(const std::string& dir) : socket_(dir + "/tmux.sock"), conf_(dir + "/tmux.conf") {
    std::ofstream(conf_) << "set -g status off\nset -g default-terminal xterm-256color\n";
  }
  ~Tmux() { Shell(Base() + " kill-server 2>/dev/null"); }

  // Starts command in a detached 80 x 25 pane.
  bool Start(const std::string& command) {
    int rc = 0;
    Shell(Base() + " new-session -d -x 80 -y 25 " + Quote(command), &rc);
    return rc == 0;
  }
  void Keys(const std::string& literal) { Shell(Base() + " send-keys -l " + Quote(literal)); }
  void Key(const std::string& name) { Shell(Base() + " send-keys " + name); }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::istringstream in(Shell(Base() + " capture-pane -p"));
    std::string line;
    while (std::getline(in, line)) rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  // The pane with its colours, as escape sequences.
  std::vector<std::string> ColouredRows() {
    std::vector<std::string> rows;
    std::istringstream in(Shell(Base() + " capture-pane -p -e"));
    std::string line;
    while (std::getline(in, line)) rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  std::string Text() {
    std::string s;
    for (const auto& r : Rows()) s += r + "\n";
    return s;
  }
  // Waits until the pane shows text.
  bool WaitFor(const std::string& text, int seconds = kDeadlineSeconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits until the pane's rows pass a test.
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& shows,
                 int seconds = kDeadlineSeconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (shows(Rows())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits until the pane shows these rows (trailing blanks aside).
  bool WaitForRows(const std::vector<std::string>& want) {
    return WaitUntil([&](const std::vector<std::string>& rows) {
      for (size_t r = 0; r < want.size(); ++r)
        if (Trimmed(rows[r]) != want[r]) return false;
      return true;
    });
  }

 private:
  std::string Base() const { return "tmux -S " + Quote(socket_) + " -f " + Quote(conf_); }
  std::string socket_;
  std::string conf_;
};

// A screen dump's row as the terminal shows it: glyphs, trailing blanks
// dropped.
std::string DumpRow(const testboard::ScreenDump& d, int row) {
  std::string s = d.Text(1, row, 80);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Sends one key: Enter and Escape by name, anything else as itself.  Keys
// may be typed ahead of the program: it reads them in order, and an Esc
// followed by anything but [ or O stays a key of its own.
void Send(Tmux& t, char c) {
  if (c == '\r')
    t.Key("Enter");
  else if (c == '\x1b')
    t.Key("Escape");
  else
    t.Keys(std::string(1, c));
}

// The rows of a screen dump as the terminal shows them.
std::vector<std::string> DumpRows(const testboard::ScreenDump& d) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(DumpRow(d, row));
  return rows;
}

// Waits until a file the pane's shell writes has its contents.
bool WaitForFile(const std::string& path) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
  while (testboard::ReadBytes(path).empty()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class TerminalTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalTest, DrawsTheDumpsScreenAndRestoresTheTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal runs are skipped";
  const std::string word = GetParam();
  testboard::TempDir dir;
  std::string vl3 = testboard::CopyProgram("vl3", dir.path());
  testboard::CopyProgram("getvl3", dir.path());

  struct Screen {
    const char* what;
    std::string keys;
  } screens[] = {
      {"menu", "PPHH"},
      {"flags", "PPPPPPP\rPPPPPP\rH"},
      {"colours", "PPPPPPPP\r\r203\rP"},
      {"areas", "PPPPPPPPP\r+5\r+9\r"},
  };

  for (const auto& s : screens) {
    SCOPED_TRACE(std::string(s.what) + " " + word);
    // The same keys as a scripted run, for its dump.
    std::string dump = dir.path() + "/screen.dump";
    auto r = testboard::RunProgram(vl3, {word}, dir.path(), s.keys, {{"VL3_SCREEN_DUMP", dump}});
    ASSERT_EQ(r.exit_code, 255) << r.err;
    auto d = testboard::ReadScreenDump(dump);
    ASSERT_TRUE(d.ok);

    Tmux t(dir.path());
    std::string before = dir.path() + "/stty.before", after = dir.path() + "/stty.after";
    std::string rc = dir.path() + "/rc";
    for (const auto& f : {before, after, rc}) fs::remove(f);
    // Ctrl-C as a key rather than the terminal's interrupt: it waits in
    // the terminal's queue behind the keys typed ahead of it, so however
    // slow the machine the program reads every key before the break, as
    // the scripted run did.  (An interrupt would throw away keys not yet
    // read; the program's break on one is tested on a terminal of its own.)
    ASSERT_TRUE(t.Start("cd " + Quote(dir.path()) + " && stty intr undef && stty -g > " +
                        Quote(before) + "; " + Quote(vl3) + " " + word + "; echo $? > " +
                        Quote(rc) + "; stty -g > " + Quote(after) + "; sleep 300"));
    ASSERT_TRUE(t.WaitFor("C:\\Opus")) << t.Text();
    for (char c : s.keys) Send(t, c);
    // The scripted run ended with the break at its next key read; so does
    // this one, and its screen stays on the terminal.
    t.Key("C-c");
    // The shell writes the mode it finds after the run as its last step.
    ASSERT_TRUE(WaitForFile(after)) << t.Text();
    // The pane may show the program's last output a moment after it ended.
    t.WaitForRows(DumpRows(d));
    EXPECT_EQ(testboard::ReadBytes(rc), "255\n");
    EXPECT_EQ(testboard::ReadBytes(after), testboard::ReadBytes(before));
    std::vector<std::string> rows = t.Rows();
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(Trimmed(rows[row - 1]), DumpRow(d, row)) << "row " << row;
    // And in the dump's colours: every background, and the lettering of
    // every cell that shows some.
    std::vector<std::string> coloured = t.ColouredRows();
    int differ = 0, lettered = 0;
    std::string first;
    for (int row = 1; row <= 25; ++row) {
      // Each captured row played on its own: colours and glyphs only.
      testboard::TerminalReplay pane;
      pane.Play(coloured[row - 1]);
      for (int col = 1; col <= pane.LastWritten(1); ++col) {
        const testboard::TermCell& c = pane.At(col, 1);
        uint8_t attr = d.Attr(col, row);
        if (c.glyph != " ") ++lettered;
        bool same = c.bg == ((attr >> 4) & 7) && (c.glyph == " " || c.fg == (attr & 15));
        if (!same && differ++ == 0)
          first = "column " + std::to_string(col) + " row " + std::to_string(row) + ": fg " +
                  std::to_string(c.fg) + " bg " + std::to_string(c.bg) + " vs attr " +
                  std::to_string(attr);
      }
    }
    EXPECT_EQ(differ, 0) << first;
    EXPECT_GT(lettered, 150);
    EXPECT_FALSE(fs::exists(dir.path() + "/GETVL3.DAT"));
  }
}

TEST_P(TerminalTest, LeavingTheEditorClearsTheScreenAndRestoresTheTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal runs are skipped";
  testboard::TempDir dir;
  std::string vl3 = testboard::CopyProgram("vl3", dir.path());
  testboard::CopyProgram("getvl3", dir.path());
  std::string before = dir.path() + "/stty.before", after = dir.path() + "/stty.after";
  std::string rc = dir.path() + "/rc";
  Tmux t(dir.path());
  ASSERT_TRUE(t.Start("cd " + Quote(dir.path()) + " && stty -g > " + Quote(before) + "; " +
                      Quote(vl3) + " " + GetParam() + "; echo $? > " + Quote(rc) + "; stty -g > " +
                      Quote(after) + "; sleep 300"));
  ASSERT_TRUE(t.WaitFor("C:\\Opus")) << t.Text();
  // Keys typed ahead wait for the program in the terminal's queue; the
  // prompt shows that it has taken them all.
  for (char c : std::string("PPPPPP\r3\x1b")) Send(t, c);
  ASSERT_TRUE(t.WaitFor("Press ENTER to Update EXE file")) << t.Text();
  Send(t, '\x1b');
  ASSERT_TRUE(WaitForFile(after)) << t.Text();
  EXPECT_EQ(testboard::ReadBytes(rc), "0\n");
  EXPECT_EQ(testboard::ReadBytes(after), testboard::ReadBytes(before));
  for (const auto& row : t.Rows()) EXPECT_EQ(Trimmed(row), "");
  EXPECT_FALSE(fs::exists(dir.path() + "/GETVL3.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Words, TerminalTest, ::testing::Values("INSTALL", "INSTALLB"));

}  // namespace
