// SPDX-License-Identifier: MIT
// Every command that the README, the manual pages and contrib/ show is
// run here as written, on the board of their one layout: drive C: of the
// DOS emulator is /srv/dosbox/c and the board is C:\OPUS.  The board is
// made by the demo script under a temporary directory that stands in for
// the root, so /srv/dosbox/c in a command is taken to mean that
// directory's srv/dosbox/c; the built programs come first on PATH, as if
// installed.  vl3watch's page and its service show the watcher, which
// runs until stopped; its own tests run it.
// The system's directories that the service and cron steps write in
// (/etc, /var/log/vl3) are taken under the stand-in root too, the
// installed documentation (/usr/local/share/doc/vl3) is the source tree,
// the board's user is the user running the test, and systemctl is a
// stand-in that checks what it is asked to start against what the steps
// before installed (with systemd-analyze where it is installed).
// The make, dpkg and man commands need a build tree or root and are run
// by .ci/run and packaging/install_test.sh: this checks that those
// scripts run each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testlib/board.h"

namespace {

using testboard::RunProgram;

const std::string kSource = VL3_SOURCE_DIR;
// Drive C: of the documented layout.
const std::string kDrive = "/srv/dosbox/c";
// The installed documentation, after make install and from the package.
const std::string kDocs = "/usr/local/share/doc/vl3";
const std::string kPackageDocs = "/usr/share/doc/vl3";

struct Command {
  std::string where;  // file and line, for the failure message
  std::string text;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A command line as the shell takes it: a comment after it dropped, and
// a crontab line's five time fields.
std::string Runnable(std::string line) {
  static const std::regex comment(R"(\s+#\s.*$)");
  static const std::regex cron(R"(^([0-9*,/-]+\s+){5})");
  line = std::regex_replace(line, comment, "");
  return std::regex_replace(line, cron, "");
}

void Add(std::vector<Command>* out, const std::string& file, size_t number, std::string text) {
  text = Runnable(text);
  if (text.empty() || text[0] == '#') return;
  out->push_back({file + ":" + std::to_string(number), text});
}

// The lines of the README's ```sh blocks, continuation lines joined.
std::vector<Command> ReadmeCommands() {
  std::vector<Command> out;
  bool in_block = false;
  std::string pending;
  size_t n = 0, started = 0;
  for (const std::string& line : Lines(testboard::ReadBytes(kSource + "/README.md"))) {
    ++n;
    if (!in_block) {
      in_block = line == "```sh";
      continue;
    }
    if (line == "```") {
      in_block = false;
      continue;
    }
    if (pending.empty()) started = n;
    if (!line.empty() && line.back() == '\\') {
      pending += line.substr(0, line.size() - 1);
      continue;
    }
    Add(&out, "README.md", started, pending + line);
    pending.clear();
  }
  return out;
}

// The README's ```ini block: the drop-in that `systemctl edit` is shown
// to write.
std::string ReadmeDropIn() {
  const std::string readme = testboard::ReadBytes(kSource + "/README.md");
  const size_t start = readme.find("```ini\n");
  if (start == std::string::npos) return "";
  const size_t end = readme.find("```\n", start + 7);
  return end == std::string::npos ? "" : readme.substr(start + 7, end - start - 7);
}

std::string Unescaped(const std::string& roff) {
  std::string s = std::regex_replace(roff, std::regex(R"(\\\(aq)"), "'");
  s = std::regex_replace(s, std::regex(R"(\\-)"), "-");
  return std::regex_replace(s, std::regex(R"(\\e)"), "\\");
}

// The .nf/.fi blocks of a manual page's EXAMPLES section.
std::vector<Command> ManPageCommands(const std::string& page) {
  std::vector<Command> out;
  bool in_examples = false, in_block = false;
  size_t n = 0;
  for (const std::string& line : Lines(testboard::ReadBytes(kSource + "/man/" + page))) {
    ++n;
    if (line.rfind(".SH", 0) == 0) in_examples = line == ".SH EXAMPLES";
    if (!in_examples) continue;
    if (line == ".nf")
      in_block = true;
    else if (line == ".fi")
      in_block = false;
    else if (in_block && !line.empty() && line[0] != '.')
      Add(&out, "man/" + page, n, Unescaped(line));
  }
  return out;
}

// contrib/: the set-up steps of the cron file and its jobs but the
// watcher's (it runs until stopped; its own tests run it), each as cron
// runs it: without its times
// and its user field, commented out or not, through the shell with only
// the file's variables and cron's PATH; and the nightly COMPILE unit as
// systemd runs it, with the board's environment file and "$$" handed to
// the shell as "$".
std::vector<Command> ContribCommands() {
  std::vector<Command> out;
  static const std::regex job(R"(^#?(@reboot|([0-9*,/-]+\s+){5})\s*opus\s+(.*)$)");
  static const std::regex variable(R"(^[A-Z_]+=\S*$)");
  std::string variables;
  size_t n = 0;
  for (const std::string& line : Lines(testboard::ReadBytes(kSource + "/contrib/cron/vl3"))) {
    ++n;
    std::smatch m;
    if (std::regex_match(line, variable)) variables += " " + line;
    // The file's own set-up steps, in its comments.
    if (line.rfind("#   install ", 0) == 0) Add(&out, "contrib/cron/vl3", n, line.substr(4));
    if (!std::regex_match(line, m, job) || line.find("vl3watch") != std::string::npos) continue;
    const std::string command = m[3];
    EXPECT_EQ(command.find('\''), std::string::npos) << "contrib/cron/vl3:" << n;
    out.push_back({"contrib/cron/vl3:" + std::to_string(n),
                   "env -i PATH=/usr/bin:/bin" + variables + " /bin/sh -c '" + command + "'"});
  }
  n = 0;
  for (const std::string& line :
       Lines(testboard::ReadBytes(kSource + "/contrib/systemd/board.env"))) {
    ++n;
    if (!line.empty() && line[0] != '#')
      Add(&out, "contrib/systemd/board.env", n, "export " + line);
  }
  n = 0;
  const std::string unit = "contrib/systemd/vl3-compile@.service";
  for (const std::string& line : Lines(testboard::ReadBytes(kSource + "/" + unit))) {
    ++n;
    if (line.rfind("ExecStart=", 0) != 0) continue;
    const std::string exec = std::regex_replace(line.substr(10), std::regex(R"(\$\$)"), "$");
    out.push_back({unit + ":" + std::to_string(n), exec});
  }
  return out;
}

// Runs the commands in order in one shell, under a fresh stand-in root
// with the board in it in use: its copies set up, compiled, line 1's report
// written.  The first command that fails is named.
// systemctl, as far as it can be checked off a running system: the unit
// to edit, enable or show is an instance of a template that the steps
// installed, whose environment file is in place; `edit` writes the README's
// drop-in; systemd-analyze, where installed, finds the unit with its
// drop-in clean and rates it below 3.0.
const char kSystemctl[] = R"(systemctl() {
  case $1 in daemon-reload) return 0 ;; edit|enable|status) ;; *) echo "systemctl $1?" >&2; return 1 ;; esac
  verb=$1; shift
  [ "$1" = --now ] && shift
  unit=$1; units="$HOME/etc/systemd/system"
  template=$(echo "$unit" | sed 's/@[^.]*\./@./')
  instance=$(echo "$unit" | sed -n 's/.*@\([^.]*\)\..*/\1/p')
  [ -f "$units/$template" ] || { echo "no $template installed" >&2; return 1; }
  [ -f "$HOME/etc/vl3/$instance.env" ] || { echo "no /etc/vl3/$instance.env" >&2; return 1; }
  if [ "$verb" = edit ]; then
    mkdir -p "$units/$unit.d" && cp "$HOME/drop-in.conf" "$units/$unit.d/override.conf"
    return
  fi
  command -v systemd-analyze >/dev/null || return 0
  out=$(SYSTEMD_UNIT_PATH="$units:" systemd-analyze verify --man=no "$unit" 2>&1)
  [ $? -eq 0 ] && [ -z "$out" ] || { echo "$out" >&2; return 1; }
  SYSTEMD_UNIT_PATH="$units:" systemd-analyze security --offline=yes --threshold=30 "$unit" >/dev/null 2>&1 ||
    { echo "systemd-analyze security rates $unit 3.0 or more" >&2; return 1; }
}
)";

void RunOnTheBoard(const std::vector<Command>& commands) {
  testboard::TempDir root;
  const std::string drive = root.path() + kDrive;
  for (const char* dir : {"/etc/systemd/system", "/etc/cron.d", "/etc/logrotate.d", "/var/log"})
    testboard::RunShell("mkdir -p '" + root.path() + dir + "'");
  testboard::WriteBytes(root.path() + "/drop-in.conf", ReadmeDropIn());
  const std::map<std::string, std::string> env = {
      {"HOME", root.path()},
      {"PATH", std::string(VL3_BUILD_DIR) + ":/usr/bin:/bin"},
      {"VL3_DRIVE_C", ""}};
  testboard::RunResult made = RunProgram(
      "/bin/sh",
      {"-c", "sh '" + kSource + "/demo/run.sh' --board-only '" + drive + "' && vl3conf --setup '" +
                 drive + "/OPUS' && cd '" + drive + "/OPUS' && export VL3_DRIVE_C='" + drive +
                 "' && ./vl3 COMPILE && ./getvl3 1"},
      root.path(), "", env);
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;

  std::string script = std::string(kSystemctl) + "cd \"$HOME\"\n";
  for (const Command& c : commands) {
    const std::string tool = c.text.substr(0, c.text.find(' '));
    if (tool == "make" || tool == "dpkg" || tool == "man") continue;
    std::string text = std::regex_replace(c.text, std::regex(kDrive), drive);
    text = std::regex_replace(text, std::regex(kDocs), kSource);
    text = std::regex_replace(text, std::regex(kPackageDocs), kSource);
    text = std::regex_replace(text, std::regex("(^|[ >])/(etc|var/log)/"),
                              "$1" + root.path() + "/$2/");
    text = std::regex_replace(text, std::regex("-o opus "), "-o \"$(id -un)\" ");
    script += text + " </dev/null || { echo 'FAILED at " + c.where + "' >&2; exit 1; }\n";
  }
  // A command that waits for ever still ends the test.
  testboard::RunResult r =
      RunProgram("/usr/bin/timeout", {"60", "/bin/sh", "-c", script}, root.path(), "", env);
  EXPECT_EQ(r.exit_code, 0) << r.err << "\n--- the script:\n" << script;
}

TEST(DocsE2E, TheReadmesCommandsRunAsWritten) {
  const std::vector<Command> commands = ReadmeCommands();
  ASSERT_GE(commands.size(), 20u);
  RunOnTheBoard(commands);
}

TEST(DocsE2E, EveryManualPagesExamplesRunAsWritten) {
  for (const char* page : {"vl3.1", "getvl3.1", "vl3conf.1", "vl3show.1"}) {
    SCOPED_TRACE(page);
    const std::vector<Command> commands = ManPageCommands(page);
    EXPECT_FALSE(commands.empty());
    RunOnTheBoard(commands);
  }
}

TEST(DocsE2E, TheCrontabLinesAndTheCompileUnitRunAsWritten) {
  const std::vector<Command> commands = ContribCommands();
  ASSERT_GE(commands.size(), 9u);  // three set-up steps, a cron job, four exports, the unit
  RunOnTheBoard(commands);
}

// The watcher's unit as systemd starts it, with a vl3watch that prints its
// command line: it starts in the board's directory, with the lines and
// the nightly COMPILE of the environment file, and without --compile-at
// (or its value) when the file sets no time.
TEST(DocsE2E, TheWatcherUnitStartsTheWatcherAsItsEnvironmentFileSays) {
  const std::string unit = testboard::ReadBytes(kSource + "/contrib/systemd/vl3watch@.service");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(unit, m, std::regex(R"(\nExecStart=(.*)\n)")));
  const std::string exec = std::regex_replace(m[1].str(), std::regex(R"(\$\$)"), "$");
  ASSERT_EQ(exec.rfind("/bin/sh -c '", 0), 0u) << exec;
  ASSERT_EQ(exec.back(), '\'');
  const std::string command = exec.substr(12, exec.size() - 13);

  testboard::TempDir root;
  const std::string board = root.path() + "/board dir";
  testboard::RunShell("mkdir -p '" + board + "' '" + root.path() + "/bin'");
  testboard::WriteBytes(root.path() + "/bin/vl3watch", "#!/bin/sh\necho \"$PWD|$*\"\n");
  testboard::RunShell("chmod +x '" + root.path() + "/bin/vl3watch'");
  struct Case {
    std::string lines, compile_at, expected;
  } cases[] = {
      {"1,2", "04:30", board + "|--lines 1,2 --compile-at 04:30"},
      {"1,2", "", board + "|--lines 1,2"},
      {"", "", board + "|--lines R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines + " " + c.compile_at);
    const testboard::RunResult r = RunProgram("/bin/sh", {"-c", command}, root.path(), "",
                                              {{"PATH", root.path() + "/bin:/usr/bin:/bin"},
                                               {"VL3_BOARD_DIR", board},
                                               {"VL3_LINES", c.lines},
                                               {"VL3_COMPILE_AT", c.compile_at}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.expected + "\n");
  }
}

// The make, dpkg and man commands are run by the CI scripts.
TEST(DocsE2E, CommandsThatNeedABuildTreeOrRootAreRunByTheCiScripts) {
  const std::string ci = testboard::ReadBytes(kSource + "/.ci/run") +
                         testboard::ReadBytes(kSource + "/packaging/install_test.sh");
  std::vector<Command> all = ReadmeCommands();
  for (const char* page : {"vl3.1", "getvl3.1", "vl3conf.1", "vl3show.1"})
    for (const Command& c : ManPageCommands(page)) all.push_back(c);
  int checked = 0;
  for (const Command& c : all) {
    std::istringstream words(c.text);
    std::string tool, first;
    words >> tool >> first;
    if (tool != "make" && tool != "dpkg" && tool != "man") continue;
    ++checked;
    EXPECT_NE(ci.find(tool + " " + first), std::string::npos)
        << c.where << ": " << c.text << " is run by neither .ci/run nor packaging/install_test.sh";
  }
  EXPECT_GE(checked, 6);
}

// The tree that `make install` puts under DESTDIR for PREFIX, from this
// build (a component install, so the build's own install_manifest.txt,
// which `make uninstall` reads, stays as the sysop's last install left it).
// The stand-ins are there also where this build had no nasm: the package
// build depends on it, and the README names them as built with it.
void Install(const std::string& destdir, const std::string& prefix) {
  const testboard::RunResult r = testboard::RunProgram(
      VL3_CMAKE, {"--install", VL3_BUILD_DIR, "--component", "Unspecified", "--prefix", prefix},
      kSource, "", {{"DESTDIR", destdir}, {"PATH", "/usr/bin:/bin"}});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const char* standin : {"VL3.COM", "GETVL3.COM"}) {
    const std::string path = destdir + prefix + "/share/vl3/" + standin;
    if (!std::filesystem::exists(path)) {
      std::filesystem::create_directories(destdir + prefix + "/share/vl3");
      testboard::WriteBytes(path, "");
    }
  }
}

// The Debian package's tree, made as debhelper makes it from the same
// install with PREFIX=/usr: debian/vl3.install adds its files, the licence
// and changelog go to the documentation, and dh_compress compresses the
// manual pages and the documentation over 4 kB but demo/ and contrib/
// (debian/rules).  packaging/install_test.sh checks the real package.
void MakePackageTree(const std::string& root) {
  namespace fs = std::filesystem;
  Install(root, "/usr");
  for (const std::string& line : Lines(testboard::ReadBytes(kSource + "/debian/vl3.install"))) {
    std::istringstream words(line);
    std::string from, to;
    if (!(words >> from >> to)) continue;
    fs::create_directories(root + "/" + to);
    fs::copy_file(kSource + "/" + from, root + "/" + to + "/" + fs::path(from).filename().string());
  }
  const std::string doc = root + kPackageDocs;
  testboard::WriteBytes(doc + "/copyright", "");
  testboard::WriteBytes(doc + "/changelog.gz", "");
  std::vector<fs::path> compressed;
  for (const auto& e : fs::recursive_directory_iterator(root + "/usr/share")) {
    if (!e.is_regular_file()) continue;
    const std::string p = e.path().string();
    const bool man = p.find("/usr/share/man/") != std::string::npos;
    const bool doc_file = p.rfind(doc + "/", 0) == 0 && p.find("/demo/") == std::string::npos &&
                          p.find("/contrib/") == std::string::npos && e.file_size() > 4096;
    if ((man || doc_file) && e.path().extension() != ".gz") compressed.push_back(e.path());
  }
  for (const fs::path& p : compressed) fs::rename(p, p.string() + ".gz");
}

// Each path under /usr or /lib that the README or a manual page names is
// one that is installed: from the package, or after make install
// PREFIX=/usr/local for a path under /usr/local.
TEST(DocsE2E, ThePathsTheDocsNameAreInstalled) {
  testboard::TempDir root;
  const std::string package = root.path() + "/package", local = root.path() + "/local";
  MakePackageTree(package);
  Install(local, "/usr/local");
  std::vector<std::pair<std::string, std::string>> texts = {
      {"README.md", testboard::ReadBytes(kSource + "/README.md")}};
  for (const auto& e : std::filesystem::directory_iterator(kSource + "/man"))
    if (e.path().extension() == ".1")
      texts.push_back({"man/" + e.path().filename().string(),
                       std::regex_replace(Unescaped(testboard::ReadBytes(e.path().string())),
                                          std::regex(R"(\%)"), "")});
  static const std::regex path(R"((^|[^A-Za-z0-9_./-])(/(usr|lib)/[A-Za-z0-9_.@+/-]*))");
  size_t from_package = 0, after_install = 0;
  for (const auto& [name, text] : texts) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), path);
         it != std::sregex_iterator(); ++it) {
      std::string p = (*it)[2];
      while (p.back() == '.' || p.back() == '/') p.pop_back();
      const bool is_local = p == "/usr/local" || p.rfind("/usr/local/", 0) == 0;
      ++(is_local ? after_install : from_package);
      EXPECT_TRUE(std::filesystem::exists((is_local ? local : package) + p))
          << name << " names " << p << ", which "
          << (is_local ? "make install PREFIX=/usr/local" : "the package") << " does not install";
    }
  }
  EXPECT_GE(from_package, 15u);
  EXPECT_GE(after_install, 15u);
}

// The README's rendering of the four formats is what vl3show prints for
// a freshly installed vl3.
TEST(DocsE2E, TheReadmesFormatsAreVl3showsOwn) {
  const std::string readme = testboard::ReadBytes(kSource + "/README.md");
  const std::string head = "## The four output formats";
  const size_t section = readme.find(head);
  ASSERT_NE(section, std::string::npos);
  const size_t start = readme.find("```text\n", section);
  ASSERT_NE(start, std::string::npos);
  const size_t end = readme.find("```\n", start + 8);
  ASSERT_NE(end, std::string::npos);
  testboard::RunResult r = RunProgram(testboard::BuiltProgram("vl3show"),
                                      {"--formats", testboard::BuiltProgram("vl3")}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(readme.substr(start + 8, end - start - 8), r.out);
}

}  // namespace
