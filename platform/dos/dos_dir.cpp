// SPDX-License-Identifier: MIT
#include "platform/dos/dos_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dir_listing.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"

namespace dos {

namespace {

uint16_t EnterDir(const std::string& path, std::string* host_out) {
  if (path.empty()) return kPathNotFound;
  std::string& host = *host_out;
  uint16_t rc = ResolvePath(path, &host);
  if (rc == kBadDrive) return kBadDrive;
  if (rc != kOk) return kPathNotFound;
  // Entered at once: the scan enters every area.  Only a directory that
  // cannot be entered is looked at to say why.
  if (chdir(host.c_str()) == 0) return kOk;
  const int chdir_errno = errno;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return kPathNotFound;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return kPathNotFound;
  }
  errno = chdir_errno;
  return chdir_errno == EACCES ? kAccessDenied : kPathNotFound;
}

// A mask tried on every name of a directory.  "*.MSG", a star and a
// plain ending, is the scan's, over areas of thousands of names: its
// match is a comparison of the name's last letters, with no backtracking.
class MaskMatch {
 public:
  explicit MaskMatch(const std::string& mask) : mask_(mask) {
    if (mask.size() > 1 && mask[0] == '*' && mask.find_first_of("*?", 1) == std::string::npos)
      ending_ = std::string_view(mask).substr(1);
  }
  bool operator()(std::string_view name) const {
    if (ending_.empty()) return WildcardMatch(mask_, name);
    return name.size() >= ending_.size() &&
           SameIgnoringAsciiCase(name.substr(name.size() - ending_.size()), ending_);
  }

 private:
  const std::string& mask_;
  std::string_view ending_;
};

// The plain files of an open directory whose names match mask, in
// directory order, from its start, each handed to keep as it is met.  The
// entries are taken from the system 64 KB at a time, without the C
// library's directory stream: an area of thousands of names then costs a
// handful of calls, and no lock or copy per name.  A listing that fails
// part way ends there, as a directory stream's would; one that cannot
// start gives its errno (else 0).
template <typename Keep>
int ReadPlainFiles(int dir_fd, const std::string& mask, Keep&& keep, bool fresh = false) {
  const MaskMatch matches(mask);
  constexpr size_t kRoom = 64 * 1024;
  const std::unique_ptr<char[]> buf(new char[kRoom]);
  // A directory opened just now for the listing is at its start already.
  if (!fresh && lseek(dir_fd, 0, SEEK_SET) != 0) return errno;
  for (bool first = true;; first = false) {
    const ssize_t got = getdents64(dir_fd, buf.get(), kRoom);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && first) return errno;
    if (got <= 0) return 0;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf.get() + at);
      at += e->d_reclen;
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      const std::string_view name(n);
      if (!matches(name)) continue;
      // Plain files only: directories, devices and the like are not listed.
      bool regular = e->d_type == DT_REG;
      if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st;
        regular = fstatat(dir_fd, n, &st, 0) == 0 && S_ISREG(st.st_mode);
      }
      if (regular) keep(name);
    }
  }
}

int ReadPlainFiles(int dir_fd, const std::string& mask, std::vector<std::string>* names) {
  return ReadPlainFiles(dir_fd, mask, [names](std::string_view n) { names->emplace_back(n); });
}

int ReadNumberedFiles(int dir_fd, const std::string& mask, NameNumber number, int32_t least,
                      NameList* names, int32_t* top, bool fresh = false) {
  *top = 0;
  if (number == nullptr)
    return ReadPlainFiles(
        dir_fd, mask, [names](std::string_view n) { names->push_back(n); }, fresh);
  return ReadPlainFiles(
      dir_fd, mask,
      [&](std::string_view n) {
        const int32_t k = number(n);
        if (k > *top) *top = k;
        if (k >= least) names->push_back(n);
      },
      fresh);
}

// Opens a directory to list it; -1 with errno set when it cannot be.
int OpenDirToList(const char* host) {
  int fd;
  do {
    fd = ::open(host, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Lists the matches into rec; dir_host becomes the directory searched.
uint16_t SearchIn(const std::string& pattern, SearchRec* rec, std::string& dir_host) {
  rec->pending.clear();
  rec->next = 0;
  rec->name.clear();
  rec->size = 0;
  size_t cut = pattern.find_last_of("\\/");
  std::string mask = pattern;
  if (cut == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') {
    // "C:*.MSG": the drive's current directory.
    uint16_t rc = ResolvePath(pattern.substr(0, 2), &dir_host);
    if (rc != kOk) return rc == kBadDrive ? kBadDrive : kPathNotFound;
    mask = pattern.substr(2);
  } else if (cut != std::string::npos) {
    std::string dir = pattern.substr(0, cut + 1);
    mask = pattern.substr(cut + 1);
    uint16_t rc = ResolvePath(dir, &dir_host);
    if (rc != kOk) return rc == kBadDrive ? kBadDrive : kPathNotFound;
  }
  const int fd = OpenDirToList(dir_host.c_str());
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : FromErrno(errno);
  ReadPlainFiles(fd, mask, &rec->pending);
  ::close(fd);
  return kOk;
}

}  // namespace

uint16_t ListPlainFilesAt(int dir_fd, const std::string& mask, std::vector<std::string>* names) {
  names->clear();
  const int err = ReadPlainFiles(dir_fd, mask, names);
  return err == 0 ? kOk : FromErrno(err);
}

uint16_t ListNumberedFilesAt(int dir_fd, const std::string& mask, NameNumber number, int32_t least,
                             NameList* names, int32_t* top) {
  names->clear();
  const int err = ReadNumberedFiles(dir_fd, mask, number, least, names, top);
  return err == 0 ? kOk : FromErrno(err);
}

std::string GetCurrentDir(int) {
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return ".";
  return ToDosView(buf);
}

uint16_t ChangeDir(const std::string& path) {
  std::string host;
  const uint16_t rc = EnterDir(path, &host);
  if (rc != kOk) NoteFailure("enter", path, host, rc, errno);
  return rc;
}

uint16_t FindFirstEntry(const std::string& pattern, int, SearchRec* rec) {
  std::string dir = ".";
  const uint16_t rc = SearchIn(pattern, rec, dir);
  if (rc != kOk) {
    NoteFailure("search", pattern, dir, rc, errno);
    return rc;
  }
  return FindNextEntry(rec);
}

uint16_t ListPlainFiles(const std::string& mask, std::vector<std::string>* names) {
  names->clear();
  const int fd = OpenDirToList(".");
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : FromErrno(errno);
  // A listing that cannot start (a directory removed since it was
  // entered, one that may be entered but not read) says so, as the
  // listing of an open directory does.
  const int err = ReadPlainFiles(fd, mask, names);
  ::close(fd);
  return err == 0 ? kOk : FromErrno(err);
}

uint16_t ListNumberedFiles(const std::string& mask, NameNumber number, int32_t least,
                           NameList* names, int32_t* top) {
  names->clear();
  *top = 0;
  const int fd = OpenDirToList(".");
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : FromErrno(errno);
  const int err = ReadNumberedFiles(fd, mask, number, least, names, top, true);
  ::close(fd);
  return err == 0 ? kOk : FromErrno(err);
}

std::vector<PassedOverEntry> FindPassedOverEntries(const std::string& pattern) {
  std::vector<PassedOverEntry> found;
  std::string dir = ".";
  std::string mask = pattern;
  const size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string::npos) {
    mask = pattern.substr(cut + 1);
    if (ResolvePath(pattern.substr(0, cut + 1), &dir) != kOk) return found;
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    mask = pattern.substr(2);
    if (ResolvePath(pattern.substr(0, 2), &dir) != kOk) return found;
  }
  const int fd = OpenDirToList(dir.c_str());
  if (fd < 0) return found;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return found;
  }
  const MaskMatch matches(mask);
  while (const struct dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (e->d_type == DT_REG || !matches(n)) continue;
    struct stat st;
    const char* kind = nullptr;
    if (fstatat(fd, n, &st, 0) != 0)
      kind = fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
                 ? "a symbolic link that leads nowhere"
                 : nullptr;
    else if (S_ISFIFO(st.st_mode))
      kind = "a FIFO";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
      kind = "a device";
    else if (S_ISDIR(st.st_mode))
      kind = "a directory";
    else if (S_ISSOCK(st.st_mode))
      kind = "a socket";
    if (kind != nullptr) found.push_back({n, kind});
  }
  closedir(d);
  return found;
}

bool CurrentDirRemoved() {
  struct stat st;
  return stat(".", &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink == 0;
}

uint16_t FindNextEntry(SearchRec* rec) {
  if (rec->next >= rec->pending.size()) {
    rec->name.clear();
    return kNoMoreFiles;
  }
  rec->name = rec->pending[rec->next++];
  return kOk;
}

}  // namespace dos
