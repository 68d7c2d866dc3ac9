// SPDX-License-Identifier: MIT
#include "tests/testlib/board.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/program_file/program_block.h"
#include "tests/testlib/child.h"

namespace testboard {

namespace fs = std::filesystem;

std::string NameField(std::string_view name, size_t width) {
  std::string f(name.substr(0, width));
  f.resize(width, '\0');
  return f;
}

std::string ReadBytes(const std::string& host_path) {
  std::ifstream f(host_path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteBytes(const std::string& host_path, std::string_view bytes) {
  std::ofstream f(host_path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + host_path);
}

std::string UserRecord(std::string_view name_field, uint8_t privilege) {
  std::string r(180, '\0');
  std::string n = NameField(name_field, 36);
  r.replace(0, 36, n);
  r[140] = static_cast<char>(privilege);
  return r;
}

std::string AreaFileBytes(uint8_t privilege, std::string_view path) {
  std::string r(64, '\0');
  r[2] = static_cast<char>(privilege);
  std::string p(path.substr(0, 40));
  r.replace(4, p.size(), p);
  return r;
}

std::string MessageBytes(const Message& m) {
  std::string h;
  if (!m.raw_header.empty()) {
    h = m.raw_header;
    h.resize(190, '\0');
  } else {
    h.assign(190, '\0');
    h.replace(0, 36, NameField(m.from, 36));
    h.replace(36, 36, NameField(m.to, 36));
    h.replace(72, 72, NameField(m.subject, 72));
    h.replace(144, 20, NameField(m.date, 20));
    h[186] = static_cast<char>(m.attribute & 0xFF);
    h[187] = static_cast<char>(m.attribute >> 8);
  }
  std::string out = h + m.text;
  if (!m.raw_text) out.push_back('\0');
  return out;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vl3test.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

Board::Board() {
  const char* old = getenv("VL3_DRIVE_C");
  had_drive_ = old != nullptr;
  if (old) old_drive_ = old;
  setenv("VL3_DRIVE_C", root().c_str(), 1);
  MakeDir("OPUS");
}

Board::~Board() {
  if (had_drive_)
    setenv("VL3_DRIVE_C", old_drive_.c_str(), 1);
  else
    unsetenv("VL3_DRIVE_C");
}

std::string Board::Host(std::string_view rel) const { return root() + "/" + std::string(rel); }

void Board::WriteFile(std::string_view rel, std::string_view bytes) const {
  fs::path p = Host(rel);
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string Board::ReadFile(std::string_view rel) const {
  std::ifstream f(Host(rel), std::ios::binary);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Board::Exists(std::string_view rel) const { return fs::exists(Host(rel)); }

void Board::MakeDir(std::string_view rel) const { fs::create_directories(Host(rel)); }

void Board::Remove(std::string_view rel) const {
  std::error_code ec;
  fs::remove_all(Host(rel), ec);
}

void Board::SetUsers(const std::vector<std::pair<std::string, uint8_t>>& users) const {
  std::string bytes;
  for (const auto& [name, priv] : users) bytes += UserRecord(name, priv);
  WriteFile("OPUS/USER.BBS", bytes);
}

void Board::AddArea(int number, std::string_view dir, uint8_t privilege,
                    std::string_view file_name) const {
  std::string name(file_name);
  if (name.empty()) {
    char buf[32];
    snprintf(buf, sizeof buf, "SYSTEM%d.BBS", number);
    name = buf;
  }
  std::string dos = "C:\\OPUS\\" + std::string(dir) + "\\";
  for (auto& c : dos)
    if (c == '/') c = '\\';
  // The directory first, as a sysop sets an area up: a watcher never
  // finds an area file naming a directory not made yet.
  MakeDir("OPUS/" + std::string(dir));
  WriteFile("OPUS/" + name, AreaFileBytes(privilege, dos));
}

void Board::AddMessage(std::string_view dir, int number, const Message& m) const {
  WriteFile("OPUS/" + std::string(dir) + "/" + std::to_string(number) + ".MSG", MessageBytes(m));
}

void Board::SetDirBbs(std::string_view dir, std::string_view text) const {
  WriteFile("OPUS/" + std::string(dir) + "/Dir.BBS", text);
}

void Board::SetLastUser(char letter, std::string_view name_field) const {
  WriteFile(std::string("OPUS/LASTUSE") + letter + ".BBS", UserRecord(name_field, 0x0A));
}

namespace {

// Reads both pipes to their end.  With a deadline (pid > 0), a program
// still running then is killed, which closes the pipes.
void ReadAll(int fd_out, int fd_err, std::string* out, std::string* err, pid_t pid = 0,
             int deadline_seconds = 0, bool* timed_out = nullptr) {
  pollfd fds[2] = {{fd_out, POLLIN, 0}, {fd_err, POLLIN, 0}};
  int open = 2;
  char buf[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_seconds);
  while (open > 0) {
    int wait_ms = -1;
    if (pid > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) {
        if (!*timed_out) kill(pid, SIGKILL);
        *timed_out = true;
        left = 1000;  // the pipes close as the program goes
      }
      wait_ms = static_cast<int>(left);
    }
    int ready = poll(fds, 2, wait_ms);
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? out : err)->append(buf, static_cast<size_t>(n));
      }
    }
  }
}

// Root keeps every file writable through these; without them the owner's
// mode bits hold for root as for anyone.  Dropped from the bounding set,
// so the program started next cannot have them back.
bool GiveUpModeOverrides() {
  if (geteuid() != 0) return true;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  }
  return true;
}

RunResult Run(int deadline_seconds, const std::string& program,
              const std::vector<std::string>& args, const std::string& cwd,
              const std::string& input, const std::map<std::string, std::string>& env,
              bool honour_modes = false) {
  RunResult r;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    return r;
  ChildStart how{.cwd = cwd, .in = in_pipe[0], .out = out_pipe[1], .err = err_pipe[1], .env = env};
  if (honour_modes) how.in_child = GiveUpModeOverrides;
  const pid_t pid = StartChild(program, args, how);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Scripted input is small; write it all, then close so the program sees its end.
  size_t off = 0;
  while (off < input.size()) {
    ssize_t n = write(in_pipe[1], input.data() + off, input.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  close(in_pipe[1]);
  ReadAll(out_pipe[0], err_pipe[0], &r.out, &r.err, deadline_seconds > 0 ? pid : 0,
          deadline_seconds, &r.timed_out);
  // A child that closed its output but lives on (blocked in an open) is
  // waited for until the deadline too.
  r.exit_code = deadline_seconds > 0 ? WaitChildUntil(pid,
                                                      std::chrono::steady_clock::now() +
                                                          std::chrono::seconds(deadline_seconds),
                                                      &r.timed_out)
                                     : WaitChild(pid);
  return r;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& input,
                     const std::map<std::string, std::string>& env) {
  return Run(0, program, args, cwd, input, env);
}

RunResult RunProgramWithin(int deadline_seconds, const std::string& program,
                           const std::vector<std::string>& args, const std::string& cwd,
                           const std::string& input,
                           const std::map<std::string, std::string>& env) {
  return Run(deadline_seconds, program, args, cwd, input, env);
}

RunResult RunProgramHonouringModes(int deadline_seconds, const std::string& program,
                                   const std::vector<std::string>& args, const std::string& cwd,
                                   const std::map<std::string, std::string>& env) {
  return Run(deadline_seconds, program, args, cwd, {}, env, true);
}

RunResult RunShell(const std::string& command, int deadline_seconds) {
  return Run(deadline_seconds, "/bin/sh", {"-c", command}, {}, {}, {});
}

std::string BuiltProgram(const std::string& name) {
  const char* dir = getenv("VL3_BUILD_DIR");
#ifdef VL3_BUILD_DIR
  if (!dir) dir = VL3_BUILD_DIR;
#endif
  return std::string(dir ? dir : "build") + "/" + name;
}

std::string CopyProgram(const std::string& name, const std::string& dir) {
  std::string to = dir + "/" + name;
  fs::copy_file(BuiltProgram(name), to, fs::copy_options::overwrite_existing);
  return to;
}

void PatchBlock(const std::string& program, const std::string& section, size_t offset,
                std::string_view bytes) {
  size_t size = section == ".vl3cfg" ? 1831 : 175;
  uint64_t at = 0;
  if (dos::FindProgramBlock(program, section, size, &at) != 0)
    throw std::runtime_error("no block " + section + " in " + program);
  if (offset + bytes.size() > size) throw std::runtime_error("patch outside the block");
  // A program that has just ended may stay busy for a moment: the kernel
  // lets go of a many-threaded process's image after the parent has seen
  // it end.  Wait for that, up to a deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int fd;
  while ((fd = ::open(program.c_str(), O_RDWR | O_CLOEXEC)) < 0 &&
         (errno == ETXTBSY || errno == EINTR) && std::chrono::steady_clock::now() < deadline)
    poll(nullptr, 0, 1);
  if (fd < 0) throw std::runtime_error("cannot patch " + program + ": " + std::strerror(errno));
  ssize_t put = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at + offset));
  ::close(fd);
  if (put != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot patch " + program);
}

std::string ScreenDump::Text(int column, int row, int count) const {
  std::string out;
  if (!ok || row < 1 || row > 25) return out;
  for (int c = column; c < column + count && c <= 80; ++c)
    if (c >= 1) out += cells[static_cast<size_t>(row - 1)][static_cast<size_t>(c - 1)];
  return out;
}

uint8_t ScreenDump::Attr(int column, int row) const {
  if (!ok || row < 1 || row > 25 || column < 1 || column > 80) return 0;
  return attrs[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
}

ScreenDump ReadScreenDump(const std::string& path) {
  ScreenDump d;
  std::ifstream in(path, std::ios::binary);
  if (!in) return d;
  std::string line;
  for (int r = 0; r < 25; ++r) {
    if (!std::getline(in, line)) return d;
    std::vector<std::string> cells;
    for (size_t i = 0; i < line.size();) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      cells.push_back(line.substr(i, len));
      i += len;
    }
    cells.resize(80, " ");
    d.cells.push_back(cells);
  }
  for (int r = 0; r < 25; ++r) {
    if (!std::getline(in, line) || line.size() < 160) return d;
    std::vector<uint8_t> attrs;
    for (int c = 0; c < 80; ++c)
      attrs.push_back(
          static_cast<uint8_t>(std::stoi(line.substr(static_cast<size_t>(c) * 2, 2), nullptr, 16)));
    d.attrs.push_back(attrs);
  }
  while (std::getline(in, line)) {
    if (line.rfind("cursor ", 0) == 0)
      sscanf(line.c_str(), "cursor %d %d", &d.cursor_column, &d.cursor_row);
    if (line.rfind("beeps ", 0) == 0) sscanf(line.c_str(), "beeps %d", &d.beeps);
  }
  d.ok = true;
  return d;
}

std::string Visible(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0x16 && i + 2 < bytes.size() && bytes[i + 1] == 0x01) {
      i += 2;
      continue;
    }
    out.push_back(bytes[i]);
  }
  return out;
}

}  // namespace testboard
