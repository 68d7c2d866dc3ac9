// SPDX-License-Identifier: MIT
// The board's files are only ever read: COMPILE, UPDATE (with the
// received-mail refresh), VL3 GETMAIL and GETVL3 all succeed on a board
// whose directories may not be written, and no run opens a board file for
// writing.  Two proofs: strace's record of every open and write (which
// holds for root too, whom permission bits do not stop), and a run under
// an unprivileged user on a board made read-only with chmod.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/hardening_support.h"
#include "tests/testlib/board.h"

namespace {

namespace fs = std::filesystem;
using testboard::Board;

constexpr uid_t kNobody = 65534;

bool HaveStrace() { return testboard::RunShell("strace -V").exit_code == 0; }

// Every file under dir with its bytes and modification time.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    struct stat st;
    stat(e.path().c_str(), &st);
    files[e.path().string()] = bytes.str() + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
                               std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

class ReadOnlyBoardE2E : public ::testing::Test {
 protected:
  Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());
  std::string opus = board.Host("OPUS");

  void SetUp() override {
    board.SetUsers({{"Sysop", 0x0A}, {"Jo Caller", 0xFE}, {"Al Reader", 0xFE}});
    board.AddArea(1, "MAIL");
    board.AddArea(2, "ECHO");
    board.SetDirBbs("MAIL", "Private mail\r\n");
    board.SetDirBbs("ECHO", "Echo chat\r\n");
    testboard::Message m;
    for (int n = 1; n <= 30; ++n) {
      m.to = n % 3 == 0 ? "Sysop" : n % 3 == 1 ? "Jo Caller" : "All-Users";
      m.attribute = n % 5 == 0 ? 4 : 0;  // some received already
      m.text = "Message " + std::to_string(n) + "\r";
      board.AddMessage(n % 2 ? "MAIL" : "ECHO", n, m);
    }
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n\x1a");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail today\r\n");
    board.SetLastUser('R', "Jo Caller");
    board.SetLastUser('2', "Al Reader");
    board.MakeDir("OUT");
    // The index and display files go to C:\OUT; everything under C:\OPUS
    // is the board's.
    testboard::PatchBlock(vl3, ".vl3cfg", 0x100, testboard::BlockText("C:\\OUT"));
    testboard::PatchBlock(vl3, ".vl3cfg", 0x706, "\x01");  // RescanOnUpdate
    testboard::PatchBlock(vl3, ".vl3cfg", 0x707, "\x01");  // ShowMsgText
    testboard::PatchBlock(vl3, ".vl3cfg", 0x708, "\x01");  // EnableToAll
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0x00, testboard::BlockText("C:\\OUT"));
    testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA5, "\x01");  // ShowMsgText
  }

  struct Step {
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Step> Steps() const {
    return {{vl3, {"COMPILE"}}, {vl3, {"UPDATE"}}, {vl3, {"UPDATE", "2"}},
            {vl3, {"GETMAIL"}}, {getvl3, {}},      {getvl3, {"2"}}};
  }

  // The mail list and index files a good run leaves in C:\OUT.
  void ExpectOutputs() const {
    EXPECT_TRUE(board.Exists("OUT/VL3_Data.BBS"));
    EXPECT_TRUE(board.Exists("OUT/VL3_USER.BBS"));
    EXPECT_NE(board.ReadFile("OUT/Vlist.bbs").find("You have mail"), std::string::npos);
    EXPECT_NE(board.ReadFile("OUT/Vlist2.bbs").find("You have mail"), std::string::npos);
    EXPECT_NE(board.ReadFile("OUT/msgbase.bbs").find("Message 1\n"), std::string::npos);
  }
};

// One system call of strace's record that could change a board file: an
// open with a writing flag, or a write, truncation, rename, removal or
// change of attributes naming a path under the board.
struct Finding {
  std::string line;
};

std::vector<Finding> BoardWrites(const std::string& record, const std::string& board_dir,
                                 const std::string& start_dir) {
  std::vector<Finding> found;
  std::map<std::string, std::string> cwd;  // pid -> current directory
  std::istringstream in(record);
  std::string line;
  const std::regex call(R"(^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
  const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
  const std::regex fd_path(R"(^\d+<([^>]*)>)");
  auto under_board = [&](const std::string& path) {
    const std::string p = fs::weakly_canonical(path).string();
    return p == board_dir || p.compare(0, board_dir.size() + 1, board_dir + "/") == 0;
  };
  const std::set<std::string> fd_writes = {"write",     "pwrite64", "writev",   "pwritev",
                                           "ftruncate", "fchmod",   "fallocate"};
  const std::set<std::string> path_changes = {
      "truncate", "rename",  "renameat", "renameat2", "unlink",   "unlinkat",
      "mkdir",    "mkdirat", "rmdir",    "chmod",     "fchmodat", "utimensat",
      "link",     "linkat",  "symlink",  "symlinkat", "creat"};
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, call)) continue;
    const std::string pid = m[1], name = m[2], args = m[3];
    const bool ok = m[4] != "-1";
    std::string& dir = cwd.emplace(pid, start_dir).first->second;
    // The directory a relative name counts from: a *at call's descriptor
    // when it has one, else the current directory.
    std::smatch fd;
    const bool has_dir_fd = std::regex_search(args, fd, fd_path);
    const std::string base =
        has_dir_fd && name.size() > 2 && name.compare(name.size() - 2, 2, "at") == 0
            ? std::string(fd[1])
            : dir;
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted);
         it != std::sregex_iterator(); ++it) {
      std::string p = (*it)[1];
      names.push_back(!p.empty() && p[0] == '/' ? p : base + "/" + p);
    }
    if (name == "chdir" && ok && !names.empty()) {
      dir = fs::weakly_canonical(names[0]).string();
    } else if (name == "fchdir" && ok && has_dir_fd) {
      dir = fd[1];
    } else if (name == "open" || name == "openat") {
      const bool writing =
          args.find("O_WRONLY") != std::string::npos || args.find("O_RDWR") != std::string::npos ||
          args.find("O_CREAT") != std::string::npos || args.find("O_TRUNC") != std::string::npos ||
          args.find("O_APPEND") != std::string::npos;
      if (writing && !names.empty() && under_board(names[0])) found.push_back({line});
    } else if (fd_writes.count(name)) {
      if (has_dir_fd && under_board(fd[1])) found.push_back({line});
    } else if (path_changes.count(name)) {
      for (const std::string& p : names)
        if (under_board(p)) {
          found.push_back({line});
          break;
        }
    }
  }
  return found;
}

TEST_F(ReadOnlyBoardE2E, NoRunOpensABoardFileForWriting) {
  if (!HaveStrace())
    GTEST_SKIP()
        << "strace is not installed (apt-get install strace); any machine with strace runs this";
  const std::string real_opus = fs::canonical(opus).string();
  const auto before = Snapshot(opus);
  for (const Step& s : Steps()) {
    const std::string record = board.Host("strace.txt");
    std::vector<std::string> args = {"-f",
                                     "-qq",
                                     "-y",
                                     "-o",
                                     record,
                                     "-e",
                                     "trace=%file,%desc,write,pwrite64,writev,ftruncate",
                                     s.program};
    args.insert(args.end(), s.args.begin(), s.args.end());
    // LeakSanitizer stops the program with ptrace at exit, which strace holds.
    testboard::RunResult r = testboard::RunProgram("/usr/bin/strace", args, opus, "",
                                                   {{"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_EQ(r.exit_code, 0) << s.program << " " << (s.args.empty() ? "" : s.args[0]) << "\n"
                              << r.err;
    const std::string trace = board.ReadFile("strace.txt");
    ASSERT_NE(trace.find("openat("), std::string::npos) << "strace recorded nothing";
    for (const Finding& f : BoardWrites(trace, real_opus, real_opus))
      ADD_FAILURE() << s.program << " " << (s.args.empty() ? "" : s.args[0])
                    << " wrote to the board: " << f.line;
  }
  ExpectOutputs();
  EXPECT_EQ(Snapshot(opus), before) << "a board file changed";
}

TEST_F(ReadOnlyBoardE2E, EveryRunSucceedsOnAReadOnlyBoard) {
  // Permission bits do not stop root: as root the runs go under an
  // unprivileged user, who may only read the board and write C:\OUT.
  const bool root = geteuid() == 0;
  for (const auto& e : fs::recursive_directory_iterator(opus)) {
    chmod(e.path().c_str(), e.is_directory() ? 0555 : 0444);
  }
  chmod(opus.c_str(), 0555);
  chmod(board.root().c_str(), 0755);
  if (root) {
    // The unprivileged user must be able to reach the board at all.
    pid_t probe = fork();
    if (probe == 0)
      _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 && access(opus.c_str(), R_OK | X_OK) == 0
                ? 0
                : 1);
    if (hardening::Wait(probe) != 0)
      GTEST_SKIP() << "user " << kNobody << " cannot reach " << opus
                   << " (a private TMPDIR?); runs where the temporary directory is world-readable";
    ASSERT_EQ(chown(board.Host("OUT").c_str(), kNobody, kNobody), 0);
    // The programs' copies: the unprivileged user runs them.
    chmod(vl3.c_str(), 0755);
    chmod(getvl3.c_str(), 0755);
  }
  const auto before = Snapshot(opus);
  for (const Step& s : Steps()) {
    testboard::ChildStart how{.cwd = opus};
    if (root) {
      how.in_child = [] {
        return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
      };
    }
    const pid_t pid = testboard::StartChild(s.program, s.args, how);
    EXPECT_EQ(hardening::Wait(pid), 0) << s.program << " " << (s.args.empty() ? "" : s.args[0]);
  }
  ExpectOutputs();
  EXPECT_EQ(Snapshot(opus), before) << "a board file changed";
  // Let the board's directory be removed again.
  for (const auto& e : fs::recursive_directory_iterator(opus)) chmod(e.path().c_str(), 0755);
  chmod(opus.c_str(), 0755);
}

}  // namespace
