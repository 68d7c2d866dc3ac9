// SPDX-License-Identifier: MIT
#include "platform/bulk_read/read_ahead.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/bulk_read/head_batch.h"
#include "platform/dos/dir_listing.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"

namespace dos {

namespace {

// Files finished at a time: the caller waits per batch.
constexpr size_t kBatch = UringHeads::kBatch;

// Files handed to a worker at a time: a few batches, so that a worker's
// ring keeps the reads of one batch and the opens of the next in flight
// together, and the caller finds most batches done before it gets there.
constexpr size_t kUnit = 8 * kBatch;

// Files in the directories in hand, about 1 MB of names, outcomes and
// digests (4 MB where the heads are kept too): beyond three directories, no
// more are read ahead than fill it.
constexpr size_t kFilesInHand = 16384;

int NumberFromEnv(const char* name, int lo, int hi) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0) return 0;
  int n = 0;
  for (const char* p = v; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + (*p - '0');
    if (n > hi) return 0;
  }
  return n < lo ? 0 : n;
}

// Descriptors the read-ahead leaves to the run itself (standard handles,
// the lock, the log, the index files, the main thread's own opens), the
// most its directories in hand hold, and the most a worker holds (its
// ring, its directory, the file it reads).  A file a worker could not
// open for want of a descriptor is opened again by the main thread, which
// would then meet the limit too and end the run; so the workers are no
// more than the limit has room for, and under a limit too low for two of
// them the scan runs on the main thread alone.
constexpr long kRunDescriptors = 16;
constexpr long kDirDescriptors = 8;
constexpr long kWorkerDescriptors = 3;

int WithinDescriptorLimit(int threads) {
  struct rlimit lim;
  if (threads <= 1 || getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
    return threads;
  const long room = static_cast<long>(std::min<rlim_t>(lim.rlim_cur, 1 << 20)) - kRunDescriptors -
                    kDirDescriptors;
  const long fit = room / kWorkerDescriptors;
  if (fit < 2) return 1;
  return fit < threads ? static_cast<int>(fit) : threads;
}

}  // namespace

int ScanThreads() {
  if (int n = NumberFromEnv("VL3_SCAN_THREADS", 1, 64)) return WithinDescriptorLimit(n);
  cpu_set_t set;
  int cpus = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus < 2) cpus = 2;
  return WithinDescriptorLimit(cpus > 16 ? 16 : cpus);
}

ReadEngine ScanEngine() {
  const char* v = std::getenv("VL3_SCAN_IO");
  if (v == nullptr) return ReadEngine::kAuto;
  if (std::strcmp(v, "threads") == 0) return ReadEngine::kThreads;
  if (std::strcmp(v, "uring") == 0) return ReadEngine::kUring;
  return ReadEngine::kAuto;
}

// A value one side sets once and the other waits for, asleep: a wait that
// spins (as std::atomic's does, yielding) takes the processor from the
// very workers it waits for when there are no more cores than threads.
// The setter calls into the kernel only when the other side sleeps.
class Mark {
 public:
  static constexpr uint32_t kUnset = 0;
  void Reset() { v_.store(kUnset, std::memory_order_relaxed); }
  void Set(uint32_t value) {
    if (v_.exchange(value, std::memory_order_release) == kSleeping)
      syscall(SYS_futex, &v_, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
  }
  // The value when set, else kUnset.
  uint32_t Get() const {
    const uint32_t v = v_.load(std::memory_order_acquire);
    return v == kSleeping ? kUnset : v;
  }
  // The value once set.
  uint32_t Wait() {
    uint32_t v = v_.load(std::memory_order_acquire);
    while (v == kUnset || v == kSleeping) {
      if (v == kUnset && !v_.compare_exchange_weak(v, kSleeping, std::memory_order_acquire))
        continue;
      syscall(SYS_futex, &v_, FUTEX_WAIT_PRIVATE, kSleeping, nullptr, nullptr, 0);
      v = v_.load(std::memory_order_acquire);
    }
    return v;
  }

 private:
  static constexpr uint32_t kSleeping = 0xFFFFFFFF;
  std::atomic<uint32_t> v_{kUnset};
};

// What is kept of one directory while it is read ahead.  A few of these
// serve every directory in turn, their room kept from one to the next, so
// the read-ahead needs no more memory than its largest directories and
// the workers do not allocate once the first directories are read.
struct Buffers {
  NameList names;                   // the listing's names the plan may take
  std::vector<const char*> cnames;  // the plan's, into names
  ReadPlan plan;
  std::vector<uint8_t> heads;  // plan size x head_bytes, or none (see Read)
  std::vector<HeadResult> results;
  std::vector<uint64_t> digests;
  // Per batch: set to 1 when read, 2 when read and digested.
  std::unique_ptr<Mark[]> batch_done;
  size_t batch_room = 0;

  void Clear() {
    names.clear();
    cnames.clear();
    plan.files.clear();
    plan.tags.clear();
    plan.summary = 0;
    results.clear();
  }
};

// One queued directory.  Fields marked (worker) are written by the worker
// that lists it before `listed` is set, and only read after that.
struct Dir {
  std::string host;  // empty: the path did not resolve
  int32_t arg = 0;

  int fd = -1;             // (worker) while its files are read
  bool opened = false;     // (worker)
  ReadPlan none;           // (worker) the plan when it reads no file
  dev_t dev = 0;           // (worker)
  ino_t ino = 0;           // (worker)
  uint16_t list_rc = 0;    // (worker)
  Buffers* buf = nullptr;  // (worker) while listed and not done
  Mark listed;             // set (1) when the listing is done

  // Under the state's mutex.
  enum Phase { kQueued, kListing, kReady, kDone } phase = kQueued;
  size_t dispensed = 0;  // plan files handed to workers
  int busy = 0;          // workers using the directory's memory

  size_t Files() const { return buf == nullptr ? 0 : buf->plan.files.size(); }
};

// A worker's own: its ring, and its own descriptor of the directory it
// reads, so that the workers do not all count references on one.
struct Worker {
  UringHeads ring;
  bool ring_tried = false;
  bool use_ring = false;
  const Dir* dir = nullptr;
  int dir_fd = -1;
  std::vector<uint8_t> heads;  // a unit's heads, where the directory keeps none

  ~Worker() {
    if (dir_fd >= 0) ::close(dir_fd);
  }
  int FdFor(const Dir& d) {
    if (dir == &d) return dir_fd >= 0 ? dir_fd : d.fd;
    if (dir_fd >= 0) ::close(dir_fd);
    dir = &d;
    dir_fd = ::openat(d.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir_fd >= 0 ? dir_fd : d.fd;
  }
};

struct ReadAhead::State {
  std::string mask;
  NameNumber number;
  size_t head_bytes;
  PlanReads plan;
  int threads;
  ReadEngine engine;
  std::atomic<DigestHead> digest{nullptr};

  std::vector<std::unique_ptr<Dir>> dirs;  // grown under mu
  std::vector<std::unique_ptr<Worker>> crew;
  std::vector<std::thread> workers;
  std::atomic<bool> used_uring{false};

  std::mutex mu;
  std::condition_variable work;  // something to do, or stop
  std::condition_variable idle;  // a directory's workers are done with it
  bool stop = false;
  int waiting = 0;                             // workers waiting for work
  size_t first_open = 0;                       // first directory not done
  size_t ahead = 3;                            // directories listed and not done, at most
  std::vector<std::unique_ptr<Buffers>> pool;  // free buffers
  size_t buffers = 0;                          // made so far
  size_t largest = 0;                          // files of the largest directory listed so far
  std::atomic<size_t> largest_listing{0};      // names of the largest listing so far

  // Buffers enough for every directory in hand: three, and more once the
  // directories listed show that more of the largest fit kFilesInHand.
  size_t BufferCap() const {
    return largest == 0 ? 3 : std::clamp<size_t>(kFilesInHand / largest, 3, ahead);
  }

  // Wakes one waiting worker for each of units new pieces of work: waking
  // them all for each would have most find nothing and sleep again.
  void Wake(size_t units) {
    for (size_t k = 0; k < units && k < static_cast<size_t>(waiting); ++k) work.notify_one();
  }

  // A unit of work: list dirs[d], or read files [from, to) of its plan.
  struct Task {
    Dir* dir = nullptr;
    bool list = false;
    size_t from = 0, to = 0;
  };

  bool NextTask(Task* t) {
    while (first_open < dirs.size() && dirs[first_open]->phase == Dir::kDone) ++first_open;
    // Reads first, in the caller's order: the earliest directory is the
    // one the caller waits for.
    size_t live = 0;
    for (size_t i = first_open; i < dirs.size(); ++i) {
      Dir& d = *dirs[i];
      if (d.phase == Dir::kQueued) break;
      if (d.phase == Dir::kDone || d.buf == nullptr) continue;
      ++live;
      if (d.phase == Dir::kReady && d.dispensed < d.Files()) {
        t->dir = &d;
        t->list = false;
        t->from = d.dispensed;
        t->to = std::min(d.Files(), d.dispensed + kUnit);
        d.dispensed = t->to;
        ++d.busy;
        return true;
      }
    }
    // Then a listing, while not too far ahead.
    const bool room = !pool.empty() || buffers < BufferCap();
    for (size_t i = first_open; room && i < dirs.size() && live < ahead; ++i) {
      Dir& d = *dirs[i];
      if (d.phase != Dir::kQueued) continue;
      ClaimListing(d);
      t->dir = &d;
      t->list = true;
      return true;
    }
    return false;
  }

  void List(Dir& d) {
    if (!d.host.empty()) d.fd = ::open(d.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (d.fd >= 0 && fstat(d.fd, &st) == 0) {
      d.opened = true;
      d.dev = st.st_dev;
      d.ino = st.st_ino;
      Buffers& b = *d.buf;
      // Room for as many names as the largest listing so far, taken at
      // once rather than grown name by name.
      b.names.reserve(largest_listing.load(std::memory_order_relaxed));
      // Only the names the plan may take are kept: an area whose messages
      // were all examined before keeps none of its thousands.
      int32_t top = 0;
      d.list_rc = ListNumberedFilesAt(d.fd, mask, number, d.arg, &b.names, &top);
      if (b.names.size() > largest_listing.load(std::memory_order_relaxed))
        largest_listing.store(b.names.size(), std::memory_order_relaxed);
      if (d.list_rc == 0) {
        plan(b.names, top, d.arg, &b.plan);
        const size_t n = b.plan.files.size();
        // Nothing to read: the descriptor goes now, not under the lock.
        if (n == 0) {
          ::close(d.fd);
          d.fd = -1;
        }
        b.cnames.resize(n);
        for (size_t k = 0; k < n; ++k) b.cnames[k] = b.names.c_str(b.plan.files[k]);
        // Heads come zero beyond what was read.  Digested by the worker
        // that reads them, they are kept nowhere (see Read).
        if (digest.load(std::memory_order_acquire) != nullptr) {
          std::vector<uint8_t>().swap(b.heads);
        } else {
          b.heads.assign(n * head_bytes, 0);
        }
        b.results.resize(n);
        b.digests.resize(n);
        const size_t batches = (n + kBatch - 1) / kBatch;
        if (b.batch_room < batches) {
          b.batch_done.reset(new Mark[batches]);
          b.batch_room = batches;
        }
        for (size_t k = 0; k < batches; ++k) b.batch_done[k].Reset();
      } else {
        b.Clear();
      }
    } else if (d.fd >= 0) {
      ::close(d.fd);
      d.fd = -1;
    }
  }

  // Files [base + first, base + first + count) are final, their heads at
  // heads + first * head_bytes: digested while the heads are still in this
  // core's cache, and handed to the caller.
  struct Publish final : HeadsDone {
    State* s;
    Buffers* b;
    const uint8_t* heads;
    size_t base;
    void Done(size_t first, size_t count) override {
      const DigestHead fn = s->digest.load(std::memory_order_acquire);
      if (fn != nullptr) {
        for (size_t k = first; k < first + count; ++k)
          if (b->results[base + k].open_rc == 0)
            b->digests[base + k] = fn(heads + k * s->head_bytes);
      }
      b->batch_done[(base + first) / kBatch].Set(fn != nullptr ? 2 : 1);
    }
  };

  void Read(Worker& w, Dir& d, size_t from, size_t to) {
    Buffers& b = *d.buf;
    const size_t n = to - from;
    const char* const* names = b.cnames.data() + from;
    // A directory listed once heads were digested keeps none: they are
    // read into the worker's own room, which is all they need.
    uint8_t* bufs;
    if (b.heads.empty()) {
      w.heads.assign(n * head_bytes, 0);
      bufs = w.heads.data();
    } else {
      bufs = b.heads.data() + from * head_bytes;
    }
    HeadResult* results = b.results.data() + from;
    const int fd = w.FdFor(d);
    MakeRing(w);
    Publish publish;
    publish.s = this;
    publish.b = &b;
    publish.heads = bufs;
    publish.base = from;
    if (w.use_ring) {
      w.use_ring = w.ring.Read(fd, names, n, bufs, head_bytes, results, &publish);
      return;
    }
    for (size_t i = 0; i < n; i += kBatch) {
      const size_t count = std::min(kBatch, n - i);
      ReadHeadsDirectly(fd, names + i, count, bufs + i * head_bytes, head_bytes, results + i);
      publish.Done(i, count);
    }
  }

  // Takes a buffer for listing d, whose turn it is (under mu).
  void ClaimListing(Dir& d) {
    d.phase = Dir::kListing;
    if (pool.empty()) {
      pool.push_back(std::make_unique<Buffers>());
      ++buffers;
    }
    d.buf = pool.back().release();
    pool.pop_back();
    ++d.busy;
  }

  // d is listed (under mu).  A worker that listed it takes its first unit
  // itself.
  void Listed(Dir& d, bool by_worker) {
    d.phase = d.phase == Dir::kDone ? Dir::kDone : Dir::kReady;
    largest = std::max(largest, d.buf->plan.files.size());
    if (d.buf->plan.files.empty()) {
      // Nothing to read (all examined before, or no message at all): it
      // holds no memory and no descriptor while the caller gets there,
      // and the listings run on ahead of it.
      d.none.summary = d.buf->plan.summary;
      d.buf->Clear();
      pool.emplace_back(d.buf);
      d.buf = nullptr;
      if (d.fd >= 0) ::close(d.fd);
      d.fd = -1;
      Wake(1);
    }
    d.listed.Set(1);
    const size_t units = (d.Files() + kUnit - 1) / kUnit;
    if (d.phase == Dir::kReady && units > (by_worker ? 1 : 0)) Wake(units - (by_worker ? 1 : 0));
  }

  // The worker's ring, made the first time it is wanted: a run that only
  // lists (an UPDATE with no new message) makes none and tears none down.
  void MakeRing(Worker& w) {
    if (w.ring_tried) return;
    w.ring_tried = true;
    w.use_ring = engine != ReadEngine::kThreads && w.ring.Init();
    if (w.use_ring) used_uring.store(true, std::memory_order_relaxed);
  }

  void Work(Worker& w) {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      Task t;
      while (!stop && !NextTask(&t)) {
        ++waiting;
        work.wait(lock);
        --waiting;
      }
      if (stop) return;
      lock.unlock();
      Dir& d = *t.dir;
      if (t.list)
        List(d);
      else
        Read(w, d, t.from, t.to);
      lock.lock();
      if (t.list) Listed(d, true);
      if (--d.busy == 0 && d.phase == Dir::kDone) idle.notify_all();
    }
  }
};

ReadAhead::ReadAhead(std::string mask, NameNumber number, size_t head_bytes, PlanReads plan,
                     int threads, ReadEngine engine)
    : s_(new State) {
  s_->mask = std::move(mask);
  s_->number = number;
  s_->head_bytes = head_bytes > 0xFFFF ? 0xFFFF : head_bytes;
  s_->plan = plan;
  s_->threads = threads < 1 ? 1 : threads;
  s_->engine = engine;
  // At least three directories in hand (the one the caller reads, the
  // next being read, one being listed), up to one per thread and 8 while
  // they are small: workers spread over several directories get in each
  // other's way less.  Their heads are all the memory it takes.
  s_->ahead = static_cast<size_t>(std::clamp(s_->threads, 3, 8));
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->stop = true;
  }
  s_->work.notify_all();
  for (std::thread& t : s_->workers) t.join();
  // The rings go only now: torn down while other workers still ran, each
  // would wait on them.
  s_->crew.clear();
  for (auto& d : s_->dirs) {
    if (d->fd >= 0) ::close(d->fd);
    delete d->buf;
  }
}

int ReadAhead::Queue(const std::string& dos_dir, int32_t arg) {
  auto d = std::make_unique<Dir>();
  std::string host;
  if (ResolvePath(dos_dir, &host) == 0) d->host = host;
  d->arg = arg;
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->dirs.push_back(std::move(d));
  // A listing to make, while there is room ahead for it.
  if (s_->dirs.size() - s_->first_open <= s_->ahead) s_->Wake(1);
  return static_cast<int>(s_->dirs.size() - 1);
}

size_t ReadAhead::Queued() const { return s_->dirs.size(); }

void ReadAhead::SetDigest(DigestHead digest) {
  s_->digest.store(digest, std::memory_order_release);
}

void ReadAhead::Start() {
  if (!s_->workers.empty()) return;
  // Each thread would get a heap of its own, and keep what it freed
  // there: at the format's ceiling some 100 KB a worker.  The workers
  // allocate only while they list, so two heaps serve them well enough.
  static const bool shared_heaps = mallopt(M_ARENA_MAX, 2) == 1;
  (void)shared_heaps;
  for (int i = 0; i < s_->threads; ++i) s_->crew.push_back(std::make_unique<Worker>());
  for (int i = 0; i < s_->threads; ++i) {
    Worker* w = s_->crew[static_cast<size_t>(i)].get();
    s_->workers.emplace_back([this, w] { s_->Work(*w); });
  }
}

void ReadAhead::AwaitListing(int ticket) {
  Dir& d = *s_->dirs[static_cast<size_t>(ticket)];
  if (d.listed.Get() != Mark::kUnset) return;
  {
    // A listing no worker has got to yet is made here at once: waking a
    // worker for it and being woken again would take longer.
    std::unique_lock<std::mutex> lock(s_->mu);
    if (d.phase != Dir::kQueued) {
      lock.unlock();
      d.listed.Wait();
      return;
    }
    s_->ClaimListing(d);
  }
  s_->List(d);
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->Listed(d, false);
  if (--d.busy == 0 && d.phase == Dir::kDone) s_->idle.notify_all();
}

bool ReadAhead::IsCurrentDir(int ticket) {
  AwaitListing(ticket);
  Dir& d = *s_->dirs[static_cast<size_t>(ticket)];
  if (!d.opened) return false;
  struct stat st;
  return stat(".", &st) == 0 && st.st_dev == d.dev && st.st_ino == d.ino;
}

uint16_t ReadAhead::Listing(int ticket, const ReadPlan** plan) {
  AwaitListing(ticket);
  Dir& d = *s_->dirs[static_cast<size_t>(ticket)];
  *plan = d.buf == nullptr ? &d.none : &d.buf->plan;
  return d.list_rc;
}

FileHead ReadAhead::Head(int ticket, size_t k) {
  Dir& d = *s_->dirs[static_cast<size_t>(ticket)];
  Buffers& b = *d.buf;
  Mark& mark = b.batch_done[k / kBatch];
  if (mark.Get() == Mark::kUnset) {
    // Not read yet: sleep until the worker that reads it is done with
    // its whole unit, rather than be woken for each of its batches.
    const size_t unit_end = std::min(b.results.size(), (k / kUnit + 1) * kUnit);
    b.batch_done[(unit_end - 1) / kBatch].Wait();
  }
  const uint32_t done = mark.Wait();
  const HeadResult& r = b.results[k];
  FileHead h;
  h.open_rc = r.open_rc;
  h.read_rc = r.read_rc;
  h.close_rc = r.close_rc;
  h.got = r.got;
  h.bytes = b.heads.empty() ? nullptr : b.heads.data() + k * s_->head_bytes;
  h.name = b.cnames[k];
  h.digested = done == 2 && r.open_rc == 0;
  if (h.digested) h.digest = b.digests[k];
  // Noted here, on the caller's thread, as its own read or close would be.
  // The host path is put together only then: built for every file, it
  // would be an allocation per message on the thread everyone waits for.
  if (r.read_rc != 0 || r.close_rc != 0) {
    const std::string host = d.host.empty() ? std::string(b.cnames[k]) : d.host + "/" + b.cnames[k];
    if (r.read_rc != 0)
      NoteFailure("read", b.cnames[k], host, r.read_rc, 0);
    else
      NoteFailure("close", b.cnames[k], host, r.close_rc, 0);
  }
  return h;
}

void ReadAhead::Done(int ticket) {
  Dir& d = *s_->dirs[static_cast<size_t>(ticket)];
  {
    std::unique_lock<std::mutex> lock(s_->mu);
    d.phase = Dir::kDone;
    s_->idle.wait(lock, [&] { return d.busy == 0; });
  }
  if (d.fd >= 0) ::close(d.fd);
  d.fd = -1;
  // A directory listed with nothing to read gave its memory back when it
  // was listed and held no place ahead: its end frees none, and no
  // worker is woken for it.
  if (d.buf == nullptr && d.listed.Get() != Mark::kUnset) return;
  std::lock_guard<std::mutex> lock(s_->mu);
  if (d.buf != nullptr) {
    d.buf->Clear();
    s_->pool.emplace_back(d.buf);
    d.buf = nullptr;
  }
  // A place ahead is free.
  s_->Wake(1);
}

bool ReadAhead::UsesUring() const { return s_->used_uring.load(std::memory_order_relaxed); }

}  // namespace dos
