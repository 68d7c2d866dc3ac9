// SPDX-License-Identifier: MIT
#include "platform/bulk_read/head_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/no_atime.h"
#include "platform/dos/plain_file.h"

#ifdef VL3_HAVE_URING
#include <liburing.h>
#endif

namespace dos {

namespace {

// As File::Read reports a failed read.
uint16_t ReadCode(int err) { return err == EIO ? kDiskReadFault : FromErrno(err); }

// The DOS code of an open that the ring made: as OpenPlainFileAt gives it.
uint16_t OpenCode(int err) {
  if (err == ENXIO || err == ENODEV) return kAccessDenied;
  uint16_t rc = FromErrno(err);
  return rc == kOk ? kAccessDenied : rc;
}

void ReadOneDirectly(int dir_fd, const char* name, uint8_t* buf, size_t head_bytes, HeadResult* r) {
  *r = HeadResult{};
  int fd = -1;
  r->open_rc = OpenPlainFileAt(dir_fd, name, O_RDONLY, &fd);
  if (r->open_rc != kOk) return;
  size_t got = 0;
  while (got < head_bytes) {
    ssize_t n = ::read(fd, buf + got, head_bytes - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      r->read_rc = ReadCode(errno);
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  r->got = static_cast<uint16_t>(got);
  if (::close(fd) != 0 && errno != EINTR) r->close_rc = FromErrno(errno);
}

}  // namespace

void ReadHeadsDirectly(int dir_fd, const char* const* names, size_t n, uint8_t* bufs,
                       size_t head_bytes, HeadResult* results) {
  for (size_t i = 0; i < n; ++i)
    ReadOneDirectly(dir_fd, names[i], bufs + i * head_bytes, head_bytes, &results[i]);
}

#ifdef VL3_HAVE_URING

struct UringHeads::Ring {
  io_uring ring;
};

namespace {

// Two batches in flight: a batch's opens and the reads of the one before.
constexpr unsigned kEntries = 4 * UringHeads::kBatch;
constexpr unsigned kSlots = 2 * UringHeads::kBatch;

enum Step : uint64_t { kOpen = 0, kRead = 1, kClose = 2 };

uint64_t Tag(size_t i, Step step) { return static_cast<uint64_t>(i) * 4 + step; }

// Submits what is queued and collects count completions, each handed to
// take.  False only when nothing could be submitted at all.
template <typename Take>
bool SubmitAndCollect(io_uring* ring, unsigned count, Take take) {
  unsigned seen = 0;
  bool submitted_any = false;
  while (seen < count) {
    int rc = io_uring_submit_and_wait(ring, 1);
    if (rc < 0) {
      if (rc == -EINTR || rc == -EAGAIN || rc == -EBUSY) continue;
      if (!submitted_any) return false;
    } else if (rc > 0) {
      submitted_any = true;
    }
    io_uring_cqe* cqe;
    unsigned head;
    unsigned got = 0;
    io_uring_for_each_cqe(ring, head, cqe) {
      take(cqe->user_data, cqe->res);
      ++got;
    }
    io_uring_cq_advance(ring, got);
    seen += got;
  }
  return true;
}

}  // namespace

UringHeads::~UringHeads() {
  if (ring_ == nullptr) return;
  io_uring_queue_exit(&ring_->ring);
  delete ring_;
}

bool UringHeads::Init() {
  if (ring_ != nullptr) return true;
  auto* r = new Ring;
  io_uring_params params;
  std::memset(&params, 0, sizeof params);
  // One thread submits and reaps; completions need no interrupt.
  params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN;
  int rc = io_uring_queue_init_params(kEntries, &r->ring, &params);
  if (rc < 0) {
    std::memset(&params, 0, sizeof params);
    rc = io_uring_queue_init_params(kEntries, &r->ring, &params);
  }
  if (rc < 0) {
    delete r;
    return false;
  }
  bool usable = false;
  if (io_uring_probe* probe = io_uring_get_probe_ring(&r->ring)) {
    usable = io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
             io_uring_opcode_supported(probe, IORING_OP_READ) &&
             io_uring_opcode_supported(probe, IORING_OP_CLOSE);
    io_uring_free_probe(probe);
  }
  if (usable) usable = io_uring_register_files_sparse(&r->ring, kSlots) == 0;
  if (usable) {
    // Opening into a direct descriptor is younger than the operation
    // itself: try it once on the root directory.
    io_uring_sqe* sqe = io_uring_get_sqe(&r->ring);
    io_uring_prep_openat_direct(sqe, AT_FDCWD, "/", O_RDONLY | O_DIRECTORY, 0, 0);
    sqe->user_data = Tag(0, kOpen);
    sqe = io_uring_get_sqe(&r->ring);
    io_uring_prep_close_direct(sqe, 0);
    sqe->user_data = Tag(0, kClose);
    int open_res = -1;
    usable = SubmitAndCollect(&r->ring, 2, [&](uint64_t tag, int res) {
      if (tag == Tag(0, kOpen)) open_res = res;
    });
    usable = usable && open_res >= 0;
  }
  if (!usable) {
    io_uring_queue_exit(&r->ring);
    delete r;
    return false;
  }
  ring_ = r;
  return true;
}

bool UringHeads::Read(int dir_fd, const char* const* names, size_t n, uint8_t* bufs,
                      size_t head_bytes, HeadResult* results, HeadsDone* done) {
  constexpr size_t kB = kBatch;
  // Files to read again directly, where the ring's answer may not be the
  // one the direct calls give: an open that O_NOATIME cost, and every
  // head that did not come whole.  The direct open checks for a plain
  // file, which the ring cannot: a directory, FIFO or device put where
  // the listing saw a file reads short or fails, and is then found out.
  // A slot whose open failed still holds an earlier file: it is not read.
  bool opened[2][kB];
  bool redo[2][kB];
  auto finish = [&](size_t from, size_t count, unsigned half) {
    for (size_t k = 0; k < count; ++k) {
      if (!redo[half][k]) continue;
      const size_t i = from + k;
      std::memset(bufs + i * head_bytes, 0, head_bytes);
      ReadHeadsDirectly(dir_fd, &names[i], 1, bufs + i * head_bytes, head_bytes, &results[i]);
    }
    if (done != nullptr && count > 0) done->Done(from, count);
  };
  auto direct_from = [&](size_t from) {
    for (size_t i = from; i < n; i += kB) {
      const size_t count = std::min(kB, n - i);
      ReadHeadsDirectly(dir_fd, &names[i], count, bufs + i * head_bytes, head_bytes, &results[i]);
      if (done != nullptr) done->Done(i, count);
    }
  };
  if (ring_ == nullptr) {
    direct_from(0);
    return false;
  }
  io_uring* ring = &ring_->ring;
  size_t prev_from = 0, prev_n = 0;
  unsigned half = 0;
  for (size_t from = 0;; from += kB) {
    const size_t count = from < n ? std::min(kB, n - from) : 0;
    if (count == 0 && prev_n == 0) break;
    // OpenPlainFileAt's flags for reading.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | NoAtimeFlag();
    const unsigned other = half ^ 1;
    unsigned want = 0;
    for (size_t k = 0; k < prev_n; ++k) {
      if (!opened[other][k]) continue;
      const size_t i = prev_from + k;
      io_uring_sqe* sqe = io_uring_get_sqe(ring);
      io_uring_prep_read(sqe, static_cast<int>(other * kB + k), bufs + i * head_bytes,
                         static_cast<unsigned>(head_bytes), 0);
      sqe->flags |= IOSQE_FIXED_FILE;
      sqe->user_data = Tag(i, kRead);
      ++want;
    }
    for (size_t k = 0; k < count; ++k) {
      const size_t i = from + k;
      results[i] = HeadResult{};
      opened[half][k] = false;
      redo[half][k] = false;
      io_uring_sqe* sqe = io_uring_get_sqe(ring);
      io_uring_prep_openat_direct(sqe, dir_fd, names[i], flags, 0,
                                  static_cast<unsigned>(half * kB + k));
      sqe->user_data = Tag(i, kOpen);
      ++want;
    }
    bool refused = false;
    const bool ok = want == 0 || SubmitAndCollect(ring, want, [&](uint64_t tag, int res) {
                      const size_t i = static_cast<size_t>(tag / 4);
                      if (i >= n) return;
                      HeadResult& r = results[i];
                      if (tag % 4 == kOpen) {
                        const size_t k = i - from;
                        if (k >= count) return;
                        if (res >= 0) {
                          opened[half][k] = true;
                        } else {
                          r.open_rc = OpenCode(-res);
                          if (res == -EPERM && (flags & O_NOATIME) != 0) {
                            redo[half][k] = true;
                            refused = true;
                          }
                        }
                      } else if (tag % 4 == kRead) {
                        const size_t k = i - prev_from;
                        if (k >= prev_n) return;
                        if (res >= 0 && static_cast<size_t>(res) == head_bytes)
                          r.got = static_cast<uint16_t>(res);
                        else
                          redo[other][k] = true;
                      }
                    });
    if (!ok) {
      // Nothing went in: the ring is of no use; the queued entries go with
      // it, and the files not read yet are read directly.
      io_uring_queue_exit(ring);
      delete ring_;
      ring_ = nullptr;
      direct_from(prev_n > 0 ? prev_from : from);
      return false;
    }
    if (refused) DropNoAtime();
    finish(prev_from, prev_n, other);
    prev_from = from;
    prev_n = count;
    half = other;
  }
  return true;
}

#else  // no liburing in this build

struct UringHeads::Ring {};
UringHeads::~UringHeads() = default;
bool UringHeads::Init() { return false; }
bool UringHeads::Read(int dir_fd, const char* const* names, size_t n, uint8_t* bufs,
                      size_t head_bytes, HeadResult* results, HeadsDone* done) {
  for (size_t i = 0; i < n; i += kBatch) {
    const size_t count = std::min(kBatch, n - i);
    ReadHeadsDirectly(dir_fd, &names[i], count, bufs + i * head_bytes, head_bytes, &results[i]);
    if (done != nullptr) done->Done(i, count);
  }
  return false;
}

#endif

}  // namespace dos
