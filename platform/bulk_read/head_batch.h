// SPDX-License-Identifier: MIT
// The open, read and close of a batch of files in one directory, for the
// read-ahead's workers: one system call per file each way, or, where the
// kernel offers io_uring, whole batches in one submission each.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos {

struct HeadResult {
  uint16_t open_rc = 0;
  uint16_t read_rc = 0;
  uint16_t close_rc = 0;
  uint16_t got = 0;
};

// Opens names[i] relative to dir_fd (OpenPlainFileAt), reads up to
// head_bytes of it into bufs + i * head_bytes, closes it, and records the
// outcome in results[i], as File::Open, a read loop and File::Close would.
void ReadHeadsDirectly(int dir_fd, const char* const* names, size_t n, uint8_t* bufs,
                       size_t head_bytes, HeadResult* results);

// Told of files [first, first + count) whose heads and results are final.
struct HeadsDone {
  virtual void Done(size_t first, size_t count) = 0;

 protected:
  ~HeadsDone() = default;
};

// A worker's io_uring.  Files go in batches of kBatch: the opens of one
// batch go into one half of the ring's table of direct descriptors with
// the reads of the batch before, whose files stand in the other half, in
// one submission.  A slot is not closed: the next open into it lets its
// file go, and the ring lets go of the last ones when it ends.
class UringHeads {
 public:
  static constexpr size_t kBatch = 32;
  UringHeads() = default;
  ~UringHeads();
  UringHeads(const UringHeads&) = delete;
  UringHeads& operator=(const UringHeads&) = delete;

  // False when the kernel (or the build) offers no io_uring able to open
  // and read with direct descriptors.
  bool Init();
  // As ReadHeadsDirectly, each batch handed to done (when given) as soon
  // as it is final.  Every file is read, by the ring or, where the ring's
  // answer may not be the one the direct calls give, directly.  Returns
  // false when the ring proved unusable on the way (the files it did not
  // read were read directly): the caller reads directly from now on.
  bool Read(int dir_fd, const char* const* names, size_t n, uint8_t* bufs, size_t head_bytes,
            HeadResult* results, HeadsDone* done = nullptr);

 private:
  struct Ring;
  Ring* ring_ = nullptr;
};

}  // namespace dos
