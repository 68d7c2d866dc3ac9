// SPDX-License-Identifier: MIT
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_error.h"

namespace dos {

namespace {

// A directory's names by their folded form.  A directory of thousands of
// message files is listed once; the listing stays valid while the
// directory's modification time is unchanged.  That time only moves in
// steps of the file system's granularity (two seconds on FAT, one on ext2
// with small inodes, a clock tick elsewhere), so a name created in the
// same step leaves it as it was: a listing taken within one step of the
// directory's time is used once and not kept, and the program's own
// creates, renames and deletes drop the listing (ForgetListingOf).
struct Listing {
  struct timespec mtime {};
  std::unordered_map<std::string, std::string> by_folded;
};

struct DirKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirKey& o) const { return dev == o.dev && ino == o.ino; }
};
struct DirKeyHash {
  size_t operator()(const DirKey& k) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(k.ino) * 31 + static_cast<uint64_t>(k.dev));
  }
};

std::unordered_map<DirKey, Listing, DirKeyHash>& Cache() {
  static std::unordered_map<DirKey, Listing, DirKeyHash> cache;
  return cache;
}

// A time without a fraction of a second comes from a file system that
// keeps whole seconds or even pairs of them (FAT); otherwise the step is
// the kernel's clock tick, far below the margin taken here.
bool WithinTimestampStep(const struct timespec& mtime, const struct timespec& now) {
  const int64_t step_ns = mtime.tv_nsec == 0 ? 2'000'000'000 : 100'000'000;
  const int64_t dir_ns = static_cast<int64_t>(mtime.tv_sec) * 1'000'000'000 + mtime.tv_nsec;
  const int64_t now_ns = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  // A time in the future (another machine's clock) is never trusted.
  return now_ns < dir_ns + step_ns;
}

// The spellings of a name with few letters can be looked up one by one
// for less than a listing of a large directory costs: an area without a
// Dir.BBS has its 64 spellings tried instead of its 2,500 message names
// read.  A directory holds about one entry for every 20 to 30 bytes of
// its size (ext4, tmpfs); a lookup is taken to cost as much as reading
// two or three entries.
constexpr int kMaxSpelledLetters = 12;
constexpr uint64_t kDirBytesPerSpelling = 64;

// Whether the spellings of name settle its lookup in the directory of st:
// true with *found the one entry that matches (empty for none), false when
// the listing must decide (too many spellings, a name the system cannot
// look up as it stands, or several entries that differ only in case,
// where the directory's order picks one).
bool FindBySpelling(const std::string& dir, const struct stat& st, const std::string& name,
                    std::string* found) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return false;
    if (AsciiUpper(name[i]) != AsciiLower(name[i])) letters.push_back(i);
  }
  if (letters.size() > kMaxSpelledLetters) return false;
  const uint64_t spellings = uint64_t{1} << letters.size();
  // A directory of one block is listed in one call, and the listing is
  // kept for the next name looked up there.
  const uint64_t dir_bytes = static_cast<uint64_t>(st.st_size);
  if (dir_bytes <= 4096 || spellings * kDirBytesPerSpelling > dir_bytes) return false;
  const int dir_fd = open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  std::string spelled = name;
  std::string hit;
  int hits = 0;
  bool settled = true;
  for (uint64_t bits = 0; bits < spellings && settled; ++bits) {
    for (size_t k = 0; k < letters.size(); ++k) {
      const char c = name[letters[k]];
      spelled[letters[k]] = (bits >> k) & 1 ? AsciiUpper(c) : AsciiLower(c);
    }
    struct stat entry;
    if (fstatat(dir_fd, spelled.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
      hit = spelled;
      settled = ++hits == 1;
    } else if (errno != ENOENT) {
      settled = false;
    }
  }
  close(dir_fd);
  if (settled) *found = hit;
  return settled;
}

// The entry of dir whose name matches name ignoring case, or empty.
std::string FindFolded(const std::string& dir, const std::string& name) {
  struct stat st;
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  DirKey key{st.st_dev, st.st_ino};
  auto& cache = Cache();
  auto it = cache.find(key);
  if (it != cache.end() && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
      it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    auto found = it->second.by_folded.find(AsciiUpper(name));
    return found == it->second.by_folded.end() ? std::string() : found->second;
  }
  if (std::string spelled; FindBySpelling(dir, st, name, &spelled)) return spelled;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  Listing listing;
  listing.mtime = st.st_mtim;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // The first of several names that differ only in case wins, as
    // the directory order gives them.
    listing.by_folded.emplace(AsciiUpper(n), n);
  }
  closedir(d);
  auto found = listing.by_folded.find(AsciiUpper(name));
  std::string result = found == listing.by_folded.end() ? std::string() : found->second;
  if (WithinTimestampStep(st.st_mtim, now)) {
    cache.erase(key);
  } else {
    if (cache.size() > 4096) cache.clear();
    cache.insert_or_assign(key, std::move(listing));
  }
  return result;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string RealRoot(char drive) {
  std::string root = DriveRoot(drive);
  if (root.empty()) return root;
  char real[4096];
  return realpath(root.c_str(), real) != nullptr ? std::string(real) : root;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string CurrentHostDir() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

bool Under(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (path == root) return true;
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

// The mapped drive whose directory holds the current directory, or 0.
char CurrentDrive(const std::string& cwd) {
  char best = 0;
  size_t best_len = 0;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string root = RealRoot(d);
    if (Under(cwd, root) && root.size() >= best_len) {
      best = d;
      best_len = root.size();
    }
  }
  return best;
}

// Splits a DOS or host path into the host directory it starts from and
// its components.  Returns 0 or 15 (drive without a mapping).
uint16_t Split(const std::string& dos_path, std::string* base, std::vector<std::string>* parts) {
  std::string rest = dos_path;
  // \OPUS\USER names the root of the current drive; a host path that only
  // has a DOS name joined to it (/srv/opus\VL3_Data.BBS) is still a host path.
  bool had_backslash = !rest.empty() && rest[0] == '\\';
  bool drive_given = rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0]);
  if (drive_given) {
    char drive = AsciiUpper(rest[0]);
    std::string root = DriveRoot(drive);
    if (root.empty()) return kBadDrive;
    rest = rest.substr(2);
    for (char& c : rest)
      if (c == '\\') c = '/';
    if (!rest.empty() && rest[0] == '/') {
      *base = root;
    } else {
      // Relative to the drive's current directory: the process's own
      // when it lies on that drive, else the drive's root.
      std::string cwd = CurrentHostDir();
      *base = Under(cwd, RealRoot(drive)) ? cwd : root;
    }
  } else {
    for (char& c : rest)
      if (c == '\\') c = '/';
    if (!rest.empty() && rest[0] == '/') {
      if (had_backslash) {
        // \OPUS\USER: the root of the current drive.
        char drive = CurrentDrive(CurrentHostDir());
        *base = drive != 0 ? DriveRoot(drive) : "/";
      } else {
        *base = "/";
      }
    } else {
      base->clear();  // relative to the current directory
    }
  }
  parts->clear();
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    std::string comp = rest.substr(i, j - i);
    if (!comp.empty() && comp != ".") parts->push_back(comp);
    i = j + 1;
  }
  return kOk;
}

}  // namespace

std::string DriveRoot(char drive) {
  char name[] = "VL3_DRIVE_X";
  name[10] = AsciiUpper(drive);
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0) return {};
  std::string root = v;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string AnchorDriveMappings() {
  std::string report;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    char name[] = "VL3_DRIVE_X";
    name[10] = drive;
    std::string root = DriveRoot(drive);
    if (root.empty()) continue;
    if (root[0] != '/') {
      std::string cwd = CurrentHostDir();
      if (cwd.back() != '/') cwd += '/';
      root = root == "." ? cwd : cwd + (root.compare(0, 2, "./") == 0 ? root.substr(2) : root);
      while (root.size() > 1 && root.back() == '/') root.pop_back();
      setenv(name, root.c_str(), 1);
    }
    struct stat st;
    int err = 0;
    if (stat(root.c_str(), &st) != 0)
      err = errno;
    else if (!S_ISDIR(st.st_mode))
      err = ENOTDIR;
    if (err != 0)
      report += std::string("drive ") + drive + ": is mapped to " + root + " (" + name +
                "), which is not a directory: " + std::strerror(err) + "\n";
  }
  return report;
}

uint16_t ResolvePath(const std::string& dos_path, std::string* host_path) {
  std::string cur;
  std::vector<std::string> parts;
  uint16_t rc = Split(dos_path, &cur, &parts);
  if (rc != kOk) return rc;
  if (parts.empty()) {
    *host_path = cur.empty() ? "." : cur;
    return dos_path.empty() ? kFileNotFound : kOk;
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& comp = parts[k];
    bool last = k + 1 == parts.size();
    if (comp == "..") {
      cur = cur.empty() ? ".." : JoinPath(cur, "..");
      continue;
    }
    std::string exact = JoinPath(cur, comp);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
      cur = exact;
    } else if (std::string upper = JoinPath(cur, AsciiUpper(comp));
               upper != exact && lstat(upper.c_str(), &st) == 0) {
      // DOS and an emulator's DOS side write every name in upper case (a
      // board's DIR.BBS): found so without listing a message directory of
      // thousands of files.
      cur = upper;
    } else {
      std::string found = FindFolded(cur, comp);
      if (found.empty()) {
        std::string guess = exact;
        for (size_t m = k + 1; m < parts.size(); ++m) guess = JoinPath(guess, parts[m]);
        *host_path = guess;
        return last ? kFileNotFound : kPathNotFound;
      }
      cur = JoinPath(cur, found);
    }
  }
  *host_path = cur;
  return kOk;
}

uint16_t ResolveForCreate(const std::string& dos_path, std::string* host_path) {
  uint16_t rc = ResolvePath(dos_path, host_path);
  if (rc == kFileNotFound) return kOk;
  return rc;
}

std::string ToDosView(const std::string& host_path) {
  char best = 0;
  std::string best_root;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string r = RealRoot(d);
    if (r.empty()) continue;
    if (Under(host_path, r) && r.size() >= best_root.size()) {
      best = d;
      best_root = r;
    }
  }
  if (best == 0) return host_path;
  std::string rest = host_path.substr(best_root == "/" ? 0 : best_root.size());
  for (char& c : rest)
    if (c == '/') c = '\\';
  if (rest.empty()) rest = "\\";
  return std::string(1, best) + ":" + rest;
}

void ClearPathCache() { Cache().clear(); }

void ForgetListingOf(const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash);
  if (dir.empty()) dir = "/";
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) Cache().erase(DirKey{st.st_dev, st.st_ino});
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // A `*` is a wildcard even where the name holds a `*` itself (Linux
    // names may): taken as a literal it would end the match early.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace dos
