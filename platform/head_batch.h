// The open, read and close of a batch of files in one directory, for the
// read-ahead's workers: one system call per file each way, or, where the
// kernel offers io_uring, the whole batch in one submission.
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

// A worker's io_uring: up to kBatch files per submission.
class UringHeads {
 public:
  static constexpr size_t kBatch = 64;
  UringHeads() = default;
  ~UringHeads();
  UringHeads(const UringHeads&) = delete;
  UringHeads& operator=(const UringHeads&) = delete;

  // False when the kernel (or the build) offers no io_uring able to open,
  // read and close with direct descriptors.
  bool Init();
  // As ReadHeadsDirectly for n <= kBatch files.  Returns false, having
  // done nothing the caller can see, when the ring proved unusable; the
  // caller then reads the files directly from now on.
  bool Read(int dir_fd, const char* const* names, size_t n, uint8_t* bufs, size_t head_bytes,
            HeadResult* results);

 private:
  struct Ring;
  Ring* ring_ = nullptr;
};

}  // namespace dos
