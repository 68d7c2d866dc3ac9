// SPDX-License-Identifier: MIT
// File services with DOS result codes.
//
// Every operation is polled: it returns 0 or a DOS code.  The strict form
// a caller wants is rt::Strict(file.Read(...), site).  Files that the
// programs only read are opened read-only: the board's files are never
// written, so read access to the board's directories is enough.  Only a
// plain file opens: a FIFO, a device or a directory of the name is a file
// that cannot be opened (5), and no open waits (platform/dos/plain_file.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

// Which file a name or a descriptor stands for, and how many names it has.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t links = 0;
  bool SameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading only.
  uint16_t OpenRead(const std::string& dos_path);
  // Opens an existing file for reading and writing.
  uint16_t OpenReadWrite(const std::string& dos_path);
  // Opens an existing file for reading and writing where its name stands,
  // never through a symbolic link (a link of the name gives 5): for a file
  // that is written in place, and only the very file taken.
  uint16_t OpenInPlace(const std::string& dos_path);
  // Creates the file, or empties it when it exists.  A symbolic link of
  // that name is replaced by the new file, never written through.
  uint16_t Create(const std::string& dos_path);
  // As Create, for a file rewritten in full at every run (a display
  // file).  ext4 marks a file that is cut to nothing and, when it is
  // closed, writes out at once what was written into it since (so that
  // a rewrite lost in a crash leaves the old data rather than none); for a
  // display file that write-out was most of the run.  Replace writes the
  // new contents through a second descriptor, and the mark is gone with
  // the first.  Name, owner, mode and links are the file's own, as with
  // Create.
  uint16_t Replace(const std::string& dos_path);
  // Creates the file only when no entry of that name exists (5 when one
  // does, a symbolic link included).
  uint16_t CreateNew(const std::string& dos_path);
  // Opens a text file for appending: when a byte 26 stands among its last
  // 128 bytes, the file is first cut at the first such byte.  A symbolic
  // link is refused (5).
  uint16_t OpenAppend(const std::string& dos_path);
  // As OpenAppend, creating the file when it does not exist.  Unlike
  // Create it never empties a file: two processes that both find no file
  // and create it at once keep each other's lines.
  uint16_t CreateForAppend(const std::string& dos_path);

  // Reads up to n bytes; *got is the count moved (0 at the end).
  uint16_t Read(void* buf, size_t n, size_t* got);
  // Reads exactly n bytes; a short read gives 100.
  uint16_t ReadExact(void* buf, size_t n);
  // Writes n bytes; a short write gives 101.
  uint16_t Write(const void* buf, size_t n);
  uint16_t Write(const std::string& s) { return Write(s.data(), s.size()); }
  uint16_t Seek(uint64_t pos);
  uint16_t Size(uint64_t* size);
  // Reads one text line (up to CR, LF or byte 26), keeping at most max
  // characters of it.  Returns 100 at the end of the file.
  uint16_t ReadLine(std::string* line, size_t max);
  uint16_t Flush();  // flush to the disk (fsync)
  uint16_t Close();

  // Up to n bytes from the start of an existing file, opened as OpenRead
  // opens it, with no failure noted: for a look ahead that the run makes
  // again later, meeting any failure there, where it counts.  Returns the
  // bytes read, 0 when the file could not be opened or read.
  static size_t Peek(const std::string& dos_path, void* buf, size_t n);

  // The open file's identity; false when there is none to tell.
  bool Identity(FileIdentity* id) const;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& host_path() const { return host_path_; }

 private:
  // kExisting opens what is there; kReplace creates or empties; kNew
  // creates exclusively; kAppend creates for appending without emptying.
  enum class Intent { kExisting, kReplace, kNew, kAppend };
  // Opens, and notes a failure for the run's error report.
  uint16_t OpenWith(const std::string& dos_path, int flags, Intent intent);
  uint16_t OpenAt(const std::string& dos_path, int flags, Intent intent, std::string* host);
  // rc, noted with this file's paths when it is a failure.
  uint16_t Noted(const char* action, uint16_t rc) const;
  uint16_t AppendWith(const std::string& dos_path, bool create);
  int fd_ = -1;
  std::string dos_path_;
  std::string host_path_;
};

// Deletes a file.
uint16_t DeleteFile(const std::string& dos_path);
// Renames a file over another (both DOS paths; the target may exist).
uint16_t RenameFile(const std::string& from, const std::string& to);
// True when the path names an existing file or directory.
bool Exists(const std::string& dos_path);
// True when the path names an existing plain file (not a directory, a
// link, a FIFO or a device).
bool IsPlainFile(const std::string& dos_path);
// What the path's own entry stands for, a symbolic link not followed:
// false when there is no such entry; *is_link tells a link.
bool EntryIdentity(const std::string& dos_path, FileIdentity* id, bool* is_link);

}  // namespace dos
