// SPDX-License-Identifier: MIT
// Reading the heads of many small files in a row of directories ahead of
// the caller, on worker threads.
//
// The caller queues the directories it will visit, in the order it will
// visit them.  Workers open each directory, list its plain files, let the
// caller's plan pick which files it will want (and in which order), and
// read the first bytes of those, a few directories ahead of the caller.
// The caller then takes the listing and the heads in its own order, each
// waiting only until it is there; everything it shows or decides stays on
// its own thread, so a run reads the same bytes and ends the same way as
// one that opens each file when it gets to it.
//
// Files are opened relative to the directory's descriptor, with the rule
// of OpenPlainFileAt.  Where the kernel offers io_uring, each worker submits
// the opens and reads of a batch of files in one system call
// (and a cold cache gets many reads in flight at once); otherwise workers
// make the calls themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_dir.h"

namespace dos {

// Which files of a listing the caller wants, in the order it will ask for
// them, each with a number of the caller's own, and one result of the
// caller's own for the whole listing.
struct ReadPlan {
  std::vector<uint32_t> files;  // positions in the listing
  std::vector<int32_t> tags;    // beside files
  int32_t summary = 0;
  std::vector<int32_t> scratch;  // the planner's own, kept from plan to plan
};

// Makes the plan from a listing (the names numbered at least the
// argument, with the highest number of all; see ReadAhead) and the
// argument the directory was queued with.  Runs on a worker: it may use
// nothing but its arguments.
using PlanReads = void (*)(const NameList& names, int32_t top, int32_t arg, ReadPlan* plan);

// What the caller wants to know of a head, worked out by the worker that
// read it while the head is still in its processor's cache, so that the
// caller need not touch the head at all.  Runs on a worker: it may use
// nothing but its argument and what the caller made before SetDigest.
using DigestHead = uint64_t (*)(const uint8_t* head);

// One file of a plan, as the caller's own open, read and close would have
// found it: open_rc 0 when it opened; then read_rc and close_rc, and got
// bytes at bytes (the rest of the head zero).  name is the file's name as
// listed, for a caller that opens the file again itself.
struct FileHead {
  uint16_t open_rc = 0;
  uint16_t read_rc = 0;
  uint16_t close_rc = 0;
  size_t got = 0;
  const uint8_t* bytes = nullptr;
  const char* name = nullptr;
  // The digest of bytes, when digested (a file that opened, read after
  // SetDigest).
  bool digested = false;
  uint64_t digest = 0;
};

enum class ReadEngine { kAuto, kThreads, kUring };

// The threads a scan may read with: VL3_SCAN_THREADS when it holds a
// number from 1 to 64 (1: the main thread alone, no read-ahead), else the
// processors this process may run on, at least 2 and at most 16.  Fewer
// when the descriptor limit leaves too few for that many workers beside
// what the run itself holds; 1 when it leaves too few for two.
int ScanThreads();

// VL3_SCAN_IO=threads or =uring picks the workers' way of reading (for
// comparison); anything else leaves the choice to the kernel's offer.
ReadEngine ScanEngine();

class ReadAhead {
 public:
  // mask: the DOS wildcard of the files listed ("*.MSG"); number: a
  // name's number, the plan being given only the names numbered at least
  // the directory's argument (null: every name, the top 0); head_bytes:
  // how much of each file is read.
  ReadAhead(std::string mask, NameNumber number, size_t head_bytes, PlanReads plan, int threads,
            ReadEngine engine);
  ~ReadAhead();  // stops the workers, whatever they are doing
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts the workers.  Directories may be queued before and after.  A
  // worker makes its ring when it first has files to read: a run that
  // only lists makes none.
  void Start();
  // Queues a directory (a DOS or host path, resolved now against the
  // current directory) and returns its ticket.  Called by the caller's
  // thread only, in the order it will visit them.
  int Queue(const std::string& dos_dir, int32_t arg);
  // How many directories are queued.
  size_t Queued() const;
  // Heads read from now on are digested by digest (after the caller has
  // made what it reads).
  void SetDigest(DigestHead digest);

  // True when the ticket's directory could be opened and is the current
  // directory: its listing and heads then stand for what the caller would
  // find there itself.  Waits for the listing.
  bool IsCurrentDir(int ticket);
  // The listing's result (0, or the DOS code of a failed listing) and the
  // plan made from it.  Only after IsCurrentDir gave true.
  uint16_t Listing(int ticket, const ReadPlan** plan);
  // The k-th file of the plan; waits for it.
  FileHead Head(int ticket, size_t k);
  // The caller is done with the directory: its memory goes, and what is
  // left of it is not read.  Tickets are done in the order queued.
  void Done(int ticket);

  // Which way the workers read (after Start; for tests).
  bool UsesUring() const;

 private:
  // The ticket's listing, made now when no worker has begun it.
  void AwaitListing(int ticket);
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace dos
