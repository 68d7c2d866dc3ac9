#include "platform/stand_in.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/failure_note.h"

namespace dos {

std::string StandInPath(const std::string& dos_path) {
  return dos_path + "." + std::to_string(static_cast<long>(::getpid()));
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
