// SPDX-License-Identifier: MIT
// Current directory and directory search.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The current directory: X:\... when it lies under a mapped drive, else
// the host path.  drive 0 = the current drive (the only one on Linux).
std::string GetCurrentDir(int drive = 0);

// Changes the current directory; takes DOS and host paths.  Fails with 15
// for an unmapped drive, 3 for a missing directory.
uint16_t ChangeDir(const std::string& path);

struct SearchRec {
  std::string name;
  uint64_t size = 0;
  // internal state
  std::vector<std::string> pending;
  size_t next = 0;
};

// Plain files matching pattern (a DOS wildcard, optionally after a
// directory: "SYSTEM*.BBS", "C:\OPUS\*.MSG"), case-insensitively, in
// directory order.  Returns 0, or 18 when there is none (more).
uint16_t FindFirstEntry(const std::string& pattern, int attributes, SearchRec* rec);

// The plain files of the current directory that match mask, all at once,
// as FindFirstEntry and FindNextEntry give them; 0 also when there is
// none, else the code FindFirstEntry gives.
uint16_t ListPlainFiles(const std::string& mask, std::vector<std::string>* names);

// The names of a listing one after another, each ended by a NUL, with
// where each begins: thousands of names take two allocations, not one
// string each.
class NameList {
 public:
  void clear() {
    bytes_.clear();
    starts_.clear();
  }
  void reserve(size_t names) { starts_.reserve(names); }
  void push_back(std::string_view name) {
    starts_.push_back(static_cast<uint32_t>(bytes_.size()));
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.push_back(0);
  }
  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  const char* c_str(size_t k) const { return bytes_.data() + starts_[k]; }
  std::string_view operator[](size_t k) const {
    const size_t end = k + 1 < starts_.size() ? starts_[k + 1] : bytes_.size();
    return std::string_view(c_str(k), end - 1 - starts_[k]);
  }

 private:
  std::vector<char> bytes_;
  std::vector<uint32_t> starts_;
};

// A name's number, for a listing that keeps only some of its names.
using NameNumber = int32_t (*)(std::string_view name);

// As ListPlainFiles, but only the names whose number is at least least
// are kept (in directory order), and *top is the highest number of every
// name that matched.  A scan that has examined most of a directory before
// need not keep thousands of names to find the few it has not.
uint16_t ListNumberedFiles(const std::string& mask, NameNumber number, int32_t least,
                           NameList* names, int32_t* top);

// The names matching pattern (as for FindFirstEntry) that the search passes
// over because they are no plain file, in directory order, each with what it
// is instead ("a FIFO", "a device", "a directory", "a socket", "a symbolic
// link that leads nowhere"): what a listing left out, for the sysop.
struct PassedOverEntry {
  std::string name;
  std::string kind;
};
std::vector<PassedOverEntry> FindPassedOverEntries(const std::string& pattern);

// True when the current directory has been removed since it was entered
// (its name gone, nothing in it can be opened any more).
bool CurrentDirRemoved();
uint16_t FindNextEntry(SearchRec* rec);

}  // namespace dos
