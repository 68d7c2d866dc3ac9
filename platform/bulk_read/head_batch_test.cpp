// SPDX-License-Identifier: MIT
#include "platform/bulk_read/head_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "tests/testlib/board.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kHead = 187;

// What each batch looked like when it was handed over.
struct Recorder final : dos::HeadsDone {
  const uint8_t* bufs = nullptr;
  const dos::HeadResult* results = nullptr;
  std::vector<std::pair<size_t, size_t>> calls;
  std::vector<std::string> seen;  // per file: its bytes then, or "!" and the open's code
  void Done(size_t first, size_t count) override {
    calls.push_back({first, count});
    for (size_t i = first; i < first + count; ++i) {
      const dos::HeadResult& r = results[i];
      seen[i] = r.open_rc != 0
                    ? "!" + std::to_string(r.open_rc)
                    : std::string(reinterpret_cast<const char*>(bufs + i * kHead), r.got);
    }
  }
};

// Several batches of files with gaps among them (names whose open fails,
// a directory), so that a slot whose open failed still holds a file of an
// earlier batch: every file comes back as its own, each batch handed over
// once, in order, already final, by either way of reading.
TEST(UringHeads, BatchesAfterBatchesGiveEachFileItsOwnHead) {
  testboard::TempDir dir;
  std::vector<std::string> names;
  std::vector<std::string> want;
  for (int i = 0; i < 7 * static_cast<int>(dos::UringHeads::kBatch) + 5; ++i) {
    const std::string name = std::to_string(i) + ".MSG";
    names.push_back(name);
    if (i % 3 == 1 || (i >= 40 && i < 75)) {
      want.push_back("!" + std::to_string(dos::kFileNotFound));  // never written
    } else if (i % 17 == 0) {
      fs::create_directory(dir.path() + "/" + name);
      want.push_back("!" + std::to_string(dos::kAccessDenied));
    } else {
      const std::string bytes = "file " + std::to_string(i) + std::string(i % 250, 'x');
      testboard::WriteBytes(dir.path() + "/" + name, bytes);
      want.push_back(bytes.substr(0, kHead));
    }
  }
  std::vector<const char*> cnames;
  for (const std::string& n : names) cnames.push_back(n.c_str());
  const size_t n = names.size();
  const int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir_fd, 0);

  dos::UringHeads ring;
  const bool have_ring = ring.Init();
  for (int twice = 0; twice < 2; ++twice) {
    SCOPED_TRACE(have_ring ? "io_uring" : "direct calls");
    std::vector<uint8_t> bufs(n * kHead, 0);
    std::vector<dos::HeadResult> results(n);
    Recorder rec;
    rec.bufs = bufs.data();
    rec.results = results.data();
    rec.seen.assign(n, "?");
    const bool still =
        ring.Read(dir_fd, cnames.data(), n, bufs.data(), kHead, results.data(), &rec);
    EXPECT_EQ(still, have_ring);
    size_t next = 0;
    for (auto [first, count] : rec.calls) {
      EXPECT_EQ(first, next);
      EXPECT_LE(count, dos::UringHeads::kBatch);
      next = first + count;
    }
    EXPECT_EQ(next, n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(rec.seen[i], want[i]) << names[i];
  }
  close(dir_fd);
}

}  // namespace
