#include "platform/stand_in.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "platform/ascii_case.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/failure_note.h"

namespace dos {

std::string StandInPath(const std::string& dos_path) {
  return dos_path + "." + std::to_string(static_cast<long>(::getpid()));
}

void RemoveStaleStandIns(const std::string& dos_path) {
  std::string host;
  if (ResolveForCreate(dos_path, &host) != kOk) return;
  const size_t slash = host.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : host.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const pid_t self = ::getpid();
  bool removed = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry.size() <= name.size() + 1 || entry[name.size()] != '.' ||
        !SameIgnoringAsciiCase(entry.substr(0, name.size()), name))
      continue;
    const std::string_view digits = entry.substr(name.size() + 1);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
    if (pid == self || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    const std::string path = dir + std::string(entry);
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      removed = true;
  }
  ::closedir(d);
  if (removed) ForgetListingOf(host);
}

uint16_t PutStandInPlace(const std::string& stand_in, const std::string& dos_path) {
  std::string from, to;
  uint16_t rc = ResolvePath(stand_in, &from);
  if (rc == kOk) rc = ResolveForCreate(dos_path, &to);
  if (rc != kOk) {
    NoteFailure("rename", stand_in + " to " + dos_path, from, rc, errno);
    return rc;
  }
  // The file's own mode and owner; a link in its place is replaced, and
  // lends the new file nothing.
  struct stat old {};
  if (::lstat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    struct stat now {};
    if (::lstat(from.c_str(), &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
      (void)!::lchown(from.c_str(), old.st_uid, old.st_gid);
    (void)!::chmod(from.c_str(), old.st_mode & 07777);
  }
  return RenameFile(stand_in, dos_path);
}

}  // namespace dos
