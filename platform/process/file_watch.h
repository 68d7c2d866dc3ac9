// SPDX-License-Identifier: MIT
// Directory watches: what happens to the entries of a directory, as the
// kernel reports it (inotify).  One watch per directory; each report names
// the watch and the entry, so the caller decides what an entry means.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

enum class WatchStatus {
  kOk,
  kMissing,        // no such directory (or not a directory)
  kWatchLimit,     // fs.inotify.max_user_watches reached
  kInstanceLimit,  // fs.inotify.max_user_instances reached
  kDenied,
  kFailed,
};

struct DirEvent {
  enum Kind {
    kWritten,        // a file written and closed, or renamed into place
    kCreated,        // an entry appeared (its writer may still be busy)
    kRemoved,        // an entry deleted or renamed away
    kDirectoryGone,  // the watched directory itself was deleted or moved
    kOverflow,       // the kernel dropped reports: anything may have changed
  };
  int watch = -1;  // -1 for kOverflow
  Kind kind = kWritten;
  std::string name;  // empty for kDirectoryGone and kOverflow
};

// What tells one version of a file from the next: a close after writing
// is reported also when the writer wrote nothing (DOSBox opens a file it
// is about to replace for writing first, and closes it again unchanged).
struct FileStamp {
  int64_t inode = 0;
  int64_t size = -1;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The directory a watch on host_dir lands on, symbolic links followed;
// empty when there is none.
std::string WatchTarget(const std::string& host_dir);

// False when host_path cannot be looked at.
bool ReadFileStamp(const std::string& host_path, FileStamp* stamp);

class FileWatch {
 public:
  FileWatch() = default;
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  WatchStatus Open();
  // Watches a host directory; *watch is its id.  The same directory
  // added twice gives the same id.
  WatchStatus Add(const std::string& host_dir, int* watch);
  void Remove(int watch);
  // Everything reported so far, without waiting.
  void Drain(std::vector<DirEvent>* events);

  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace dos
