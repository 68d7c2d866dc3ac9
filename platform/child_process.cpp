#include "platform/child_process.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "platform/dos_error.h"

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

// Where the output goes: -1 the null device, -2 the caller's standard
// error, else that descriptor.
uint16_t Spawn(const std::string& program, const std::vector<std::string>& args, int output_fd,
               int* child);

}  // namespace

uint16_t StartChild(const std::string& program, const std::vector<std::string>& args,
                    bool keep_output, int* child) {
  return Spawn(program, args, keep_output ? -2 : -1, child);
}

uint16_t StartChild(const std::string& program, const std::vector<std::string>& args,
                    const KeptOutput& output, int* child) {
  if (output.fd_ < 0) return kInvalidHandle;
  return Spawn(program, args, output.fd_, child);
}

KeptOutput::~KeptOutput() {
  if (fd_ >= 0) close(fd_);
}

KeptOutput& KeptOutput::operator=(KeptOutput&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

uint16_t KeptOutput::Open() {
  if (fd_ >= 0) close(fd_);
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return kOk;
  // A file system without unnamed files: a named one, gone at once.
  std::string name = dir + "/vl3-output-XXXXXX";
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return FromErrno(errno);
  unlink(name.c_str());
  return kOk;
}

std::string KeptOutput::Read(size_t limit) const {
  std::string out;
  if (fd_ < 0) return out;
  char buf[4096];
  off_t at = 0;
  while (out.size() < limit) {
    const ssize_t n = pread(fd_, buf, std::min(sizeof buf, limit - out.size()), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return out;
}

namespace {

uint16_t Spawn(const std::string& program, const std::vector<std::string>& args, int output_fd,
               int* child) {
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
  if (output_fd == -2)
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  else if (output_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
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
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return FromErrno(rc);
  *child = static_cast<int>(pid);
  return kOk;
}

}  // namespace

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
