#include "platform/dos_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace dos {

std::string GetCurrentDir(int) {
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return ".";
  return ToDosView(buf);
}

uint16_t ChangeDir(const std::string& path) {
  if (path.empty()) return kPathNotFound;
  std::string host;
  uint16_t rc = ResolvePath(path, &host);
  if (rc == kBadDrive) return kBadDrive;
  if (rc != kOk) return kPathNotFound;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  if (chdir(host.c_str()) != 0) return errno == EACCES ? kAccessDenied : kPathNotFound;
  return kOk;
}

uint16_t FindFirstEntry(const std::string& pattern, int, SearchRec* rec) {
  rec->pending.clear();
  rec->next = 0;
  rec->name.clear();
  rec->size = 0;
  size_t cut = pattern.find_last_of("\\/");
  std::string mask = pattern;
  std::string dir_host = ".";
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
  DIR* d = opendir(dir_host.c_str());
  if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : FromErrno(errno);
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!WildcardMatch(mask, n)) continue;
    // Plain files only: directories, devices and the like are not listed.
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      std::string full = dir_host + "/" + n;
      regular = stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) rec->pending.push_back(std::move(n));
  }
  closedir(d);
  return FindNextEntry(rec);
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
