// SPDX-License-Identifier: MIT
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "platform/dos/dos_error.h"

extern char** environ;

namespace dos {

namespace {

ChildEnd EndFromStatus(pid_t pid, int status) {
  ChildEnd e;
  e.child = static_cast<int>(pid);
  if (WIFSIGNALED(status)) {
    e.signal = WTERMSIG(status);
    e.exit_code = 128 + e.signal;
  } else {
    e.exit_code = WEXITSTATUS(status);
  }
  return e;
}

}  // namespace

namespace {

// An unlinked file for what a child writes: a pipe could fill and stall
// a child whose output nobody reads while it runs.
int CaptureFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string where = dir != nullptr && *dir != 0 ? dir : "/tmp";
  int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = where + "/vl3-capture-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

uint16_t Spawn(const std::string& program, const std::vector<std::string>& args, bool keep_output,
               const std::vector<std::string>& env, int out_file, int err_file, int* child) {
  if (!IsRunnableProgram(program)) return kFileNotFound;
  // A child in a group of its own is a background job of the caller's
  // terminal: with the terminal's tostop set, its first write there would
  // stop it for good.  Ignored here, the signal stays ignored in the child.
  static const bool tty_writes_allowed = signal(SIGTTOU, SIG_IGN) != SIG_ERR;
  (void)tty_writes_allowed;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_file >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_file, 1);
    posix_spawn_file_actions_adddup2(&actions, err_file, 2);
  } else if (keep_output)
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The caller may hold signals blocked for its own wait; the child starts
  // with the default mask and dispositions, in a group of its own.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE, SIGQUIT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view have(*e);
    bool replaced = false;
    for (const auto& add : env)
      replaced = replaced || have.substr(0, have.find('=') + 1) == add.substr(0, add.find('=') + 1);
    if (!replaced) envp.push_back(*e);
  }
  for (const auto& add : env) envp.push_back(const_cast<char*>(add.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return FromErrno(rc);
  *child = static_cast<int>(pid);
  return kOk;
}

}  // namespace

uint16_t StartChild(const std::string& program, const std::vector<std::string>& args,
                    bool keep_output, int* child) {
  return Spawn(program, args, keep_output, {}, -1, -1, child);
}

uint16_t StartCapturedChild(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, int* child, int* out_file,
                            int* err_file) {
  *out_file = CaptureFile();
  *err_file = CaptureFile();
  uint16_t rc = *out_file < 0 || *err_file < 0
                    ? FromErrno(errno)
                    : Spawn(program, args, false, env, *out_file, *err_file, child);
  if (rc != kOk) {
    CloseCapture(*out_file);
    CloseCapture(*err_file);
    *out_file = *err_file = -1;
  }
  return rc;
}

std::string CapturedTail(int file, size_t max_bytes) {
  struct stat st;
  if (file < 0 || fstat(file, &st) != 0) return std::string();
  const off_t size = st.st_size;
  const off_t from =
      size > static_cast<off_t>(max_bytes) ? size - static_cast<off_t>(max_bytes) : 0;
  std::string text(static_cast<size_t>(size - from), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = pread(file, text.data() + got, text.size() - got, from + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

void CloseCapture(int file) {
  if (file >= 0) close(file);
}

void KillChild(int child) {
  if (child <= 0) return;
  // Its own group (StartChild made it one); the child itself too, should
  // it have left the group.
  kill(-static_cast<pid_t>(child), SIGKILL);
  kill(static_cast<pid_t>(child), SIGKILL);
}

void ReapEndedChildren(std::vector<ChildEnd>* ended) {
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno == EINTR) continue;
    if (pid <= 0) return;
    ended->push_back(EndFromStatus(pid, status));
  }
}

ChildEnd WaitForChild(int child) {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(static_cast<pid_t>(child), &status, 0)) < 0 && errno == EINTR) {
  }
  if (pid < 0) {
    ChildEnd e;
    e.child = child;
    e.exit_code = -1;
    return e;
  }
  return EndFromStatus(pid, status);
}

bool IsRunnableProgram(const std::string& host_path) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      access(host_path.c_str(), X_OK) != 0)
    return false;
  // A board directory on a DOS file system marks every file executable,
  // and the DOS board's own GETVL3.EXE may still lie there.
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char magic[2] = {0, 0};
  const bool dos_program = read(fd, magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
  close(fd);
  return !dos_program;
}

std::string CurrentHostDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

std::string OwnProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string self(buf, static_cast<size_t>(n));
  size_t slash = self.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : self.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace dos
