// SPDX-License-Identifier: MIT
#include "platform/bulk_read/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/bulk_read/head_batch.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "tests/testlib/board.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kHead = 187;

// Every listed file, in name order, tagged with its position; the summary
// counts them.
void PlanAll(const dos::NameList& names, int32_t, int32_t, dos::ReadPlan* plan) {
  std::vector<uint32_t> order(names.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
  plan->files = order;
  plan->tags.assign(order.size(), 0);
  for (size_t k = 0; k < order.size(); ++k) plan->tags[k] = static_cast<int32_t>(k);
  plan->summary = static_cast<int32_t>(order.size());
}

// What the one-thread scan finds for a file: its own open, read and close.
dos::HeadResult ReadAsTheScanDoes(const std::string& path, std::string* bytes) {
  dos::HeadResult r;
  dos::File f;
  r.open_rc = f.OpenRead(path);
  if (r.open_rc != 0) return r;
  std::string buf(kHead, '\0');
  size_t got = 0;
  r.read_rc = f.Read(buf.data(), kHead, &got);
  r.got = static_cast<uint16_t>(got);
  r.close_rc = f.Close();
  *bytes = buf.substr(0, got);
  return r;
}

struct Env {
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class ReadAheadTest : public ::testing::Test {
 protected:
  testboard::TempDir dir;
  std::string Path(const std::string& rel) const { return dir.path() + "/" + rel; }
  void Write(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    testboard::WriteBytes(Path(rel), bytes);
  }
};

// Sizes around the head, a file that opens but cannot be read, and names
// that are no plain file: each gives the outcome the scan's own open,
// read and close give, by either engine.
TEST_F(ReadAheadTest, BatchesGiveWhatTheScansOwnCallsGive) {
  std::vector<std::string> names;
  for (size_t size : {0, 1, 50, 186, 187, 188, 4000}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    names.push_back(std::to_string(size) + ".MSG");
    Write(names.back(), bytes);
  }
  fs::create_directory(Path("dir.MSG"));
  names.push_back("dir.MSG");
  ASSERT_EQ(mkfifo(Path("fifo.MSG").c_str(), 0644), 0);
  names.push_back("fifo.MSG");
  names.push_back("gone.MSG");
  fs::create_symlink(Path("50.MSG"), Path("link.MSG"));
  names.push_back("link.MSG");
  // Reading the process's own memory at address 0 fails with EIO.
  fs::create_symlink("/proc/self/mem", Path("mem.MSG"));
  names.push_back("mem.MSG");

  const int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir_fd, 0);
  std::vector<const char*> cnames;
  for (const std::string& n : names) cnames.push_back(n.c_str());
  const size_t n = names.size();

  std::vector<uint8_t> direct(n * kHead, 0);
  std::vector<dos::HeadResult> direct_results(n);
  dos::ReadHeadsDirectly(dir_fd, cnames.data(), n, direct.data(), kHead, direct_results.data());

  dos::UringHeads ring;
  const bool have_ring = ring.Init();
  std::vector<uint8_t> ringed(n * kHead, 0);
  std::vector<dos::HeadResult> ring_results(n);
  if (have_ring) {
    ASSERT_TRUE(ring.Read(dir_fd, cnames.data(), n, ringed.data(), kHead, ring_results.data()));
  }
  close(dir_fd);

  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(names[i]);
    std::string want_bytes;
    const dos::HeadResult want = ReadAsTheScanDoes(Path(names[i]), &want_bytes);
    auto expect = [&](const dos::HeadResult& got, const std::vector<uint8_t>& heads,
                      const char* engine) {
      EXPECT_EQ(got.open_rc, want.open_rc) << engine;
      if (want.open_rc != 0) return;
      EXPECT_EQ(got.read_rc, want.read_rc) << engine;
      EXPECT_EQ(got.close_rc, want.close_rc) << engine;
      EXPECT_EQ(got.got, want.got) << engine;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(heads.data() + i * kHead), got.got),
                want_bytes)
          << engine;
      for (size_t k = got.got; k < kHead; ++k)
        ASSERT_EQ(heads[i * kHead + k], 0) << engine << " byte " << k;
    };
    expect(direct_results[i], direct, "direct");
    if (have_ring) expect(ring_results[i], ringed, "io_uring");
  }
  // The outcomes are the ones the cases stand for.
  std::map<std::string, dos::HeadResult> by_name;
  for (size_t i = 0; i < n; ++i) by_name[names[i]] = direct_results[i];
  EXPECT_EQ(by_name["gone.MSG"].open_rc, dos::kFileNotFound);
  EXPECT_EQ(by_name["dir.MSG"].open_rc, dos::kAccessDenied);
  EXPECT_EQ(by_name["fifo.MSG"].open_rc, dos::kAccessDenied);
  EXPECT_EQ(by_name["mem.MSG"].read_rc, dos::kDiskReadFault);
  EXPECT_EQ(by_name["4000.MSG"].got, kHead);
  EXPECT_EQ(by_name["link.MSG"].got, 50);
}

// Directories queued in the caller's order come back with their listing
// and every head, whichever engine and however many threads; one that
// cannot be opened, or is not the current directory, says so.
TEST_F(ReadAheadTest, EveryQueuedDirectoryComesBackInTheCallersOrder) {
  const int kDirs = 7;
  for (int d = 0; d < kDirs; ++d)
    for (int f = 1; f <= 20 + 40 * d; ++f)
      Write("D" + std::to_string(d) + "/" + std::to_string(f) + ".msg",
            "dir " + std::to_string(d) + " file " + std::to_string(f));
  Write("D2/notes.txt", "not listed");
  const std::string cwd = fs::current_path();
  for (const char* engine : {"threads", "uring"}) {
    for (int threads : {1, 2, 5}) {
      SCOPED_TRACE(std::string(engine) + " x " + std::to_string(threads));
      dos::ReadAhead ahead("*.MSG", nullptr, kHead, PlanAll, threads,
                           engine[0] == 't' ? dos::ReadEngine::kThreads : dos::ReadEngine::kUring);
      std::vector<int> tickets;
      for (int d = 0; d < kDirs; ++d)
        tickets.push_back(ahead.Queue(Path("D" + std::to_string(d)), d));
      const int missing = ahead.Queue(Path("NONE"), 0);
      ahead.Start();
      for (int d = 0; d < kDirs; ++d) {
        ASSERT_EQ(chdir(Path("D" + std::to_string(d)).c_str()), 0);
        ASSERT_TRUE(ahead.IsCurrentDir(tickets[d]));
        const dos::ReadPlan* plan = nullptr;
        ASSERT_EQ(ahead.Listing(tickets[d], &plan), 0);
        ASSERT_EQ(plan->summary, 20 + 40 * d);
        for (size_t k = 0; k < plan->files.size(); ++k) {
          const dos::FileHead h = ahead.Head(tickets[d], k);
          ASSERT_EQ(h.open_rc, 0);
          const std::string text(reinterpret_cast<const char*>(h.bytes), h.got);
          EXPECT_EQ(text.rfind("dir " + std::to_string(d) + " file ", 0), 0u) << text;
        }
        ahead.Done(tickets[d]);
      }
      EXPECT_FALSE(ahead.IsCurrentDir(missing));
      ahead.Done(missing);
      ASSERT_EQ(chdir(cwd.c_str()), 0);
    }
  }
}

// The caller may leave a directory unread, or stop altogether, while the
// workers are busy with it: nothing waits for ever.
TEST_F(ReadAheadTest, DirectoriesLeftUnreadAndAStopMidwayEndAtOnce) {
  for (int d = 0; d < 4; ++d)
    for (int f = 1; f <= 300; ++f)
      Write("D" + std::to_string(d) + "/" + std::to_string(f) + ".MSG", "x");
  for (int threads : {2, 4}) {
    auto ahead = std::make_unique<dos::ReadAhead>("*.MSG", nullptr, kHead, PlanAll, threads,
                                                  dos::ReadEngine::kAuto);
    std::vector<int> tickets;
    for (int d = 0; d < 4; ++d) tickets.push_back(ahead->Queue(Path("D" + std::to_string(d)), 0));
    ahead->Start();
    ahead->Done(tickets[0]);  // not even listed yet, perhaps
    const dos::ReadPlan* plan = nullptr;
    ASSERT_EQ(ahead->Listing(tickets[1], &plan), 0);
    EXPECT_EQ(ahead->Head(tickets[1], 0).open_rc, 0);
    ahead->Done(tickets[1]);
    ahead.reset();  // with two directories still queued or being read
  }
}

// The sum of a head's bytes and its first byte, as a caller's digest.
uint64_t SumOfHead(const uint8_t* head) {
  uint64_t sum = 0;
  for (size_t k = 0; k < kHead; ++k) sum += head[k];
  return sum * 256 + head[0];
}

// Heads read once a digest is set come digested (whether or not the
// directory keeps its heads), each with the digest of its own bytes;
// files that did not open are not digested.
TEST_F(ReadAheadTest, HeadsReadAfterTheDigestIsSetComeDigested) {
  for (int d = 0; d < 3; ++d) {
    for (int f = 1; f <= 700; ++f) {
      if (f % 11 == 0) continue;
      Write("D" + std::to_string(d) + "/" + std::to_string(f) + ".MSG",
            std::string(static_cast<size_t>(f % 200), static_cast<char>('A' + (f + d) % 26)));
    }
    fs::create_directory(Path("D" + std::to_string(d) + "/22.MSG"));
  }
  const std::string cwd = fs::current_path();
  for (const char* engine : {"threads", "uring"}) {
    for (bool before_start : {true, false}) {
      SCOPED_TRACE(std::string(engine) + (before_start ? ", digest first" : ", digest later"));
      dos::ReadAhead ahead("*.MSG", nullptr, kHead, PlanAll, 3,
                           engine[0] == 't' ? dos::ReadEngine::kThreads : dos::ReadEngine::kUring);
      if (before_start) ahead.SetDigest(SumOfHead);
      std::vector<int> tickets;
      for (int d = 0; d < 3; ++d) tickets.push_back(ahead.Queue(Path("D" + std::to_string(d)), 0));
      ahead.Start();
      if (!before_start) ahead.SetDigest(SumOfHead);
      for (int d = 0; d < 3; ++d) {
        ASSERT_EQ(chdir(Path("D" + std::to_string(d)).c_str()), 0);
        const dos::ReadPlan* plan = nullptr;
        ASSERT_EQ(ahead.Listing(tickets[d], &plan), 0);
        for (size_t k = 0; k < plan->files.size(); ++k) {
          const dos::FileHead h = ahead.Head(tickets[d], k);
          std::string want_bytes;
          const dos::HeadResult want = ReadAsTheScanDoes(h.name, &want_bytes);
          ASSERT_EQ(h.open_rc, want.open_rc) << h.name;
          if (h.open_rc != 0) {
            EXPECT_FALSE(h.digested) << h.name;
            continue;
          }
          std::vector<uint8_t> head(kHead, 0);
          std::memcpy(head.data(), want_bytes.data(), want_bytes.size());
          const uint64_t digest = SumOfHead(head.data());
          if (h.digested) {
            EXPECT_EQ(h.digest, digest) << h.name;
          } else {
            EXPECT_FALSE(before_start) << h.name;
            EXPECT_EQ(SumOfHead(h.bytes), digest) << h.name;
          }
        }
        ahead.Done(tickets[d]);
      }
      ASSERT_EQ(chdir(cwd.c_str()), 0);
    }
  }
}

TEST(ScanThreads, TakesASaneNumberFromTheEnvironmentOrTheProcessors) {
  struct Case {
    const char* value;
    int want;  // 0: the processors' count, 2 to 16
  };
  const Case cases[] = {{"1", 1},  {"8", 8},   {"64", 64}, {"0", 0},    {"65", 0},
                        {"-3", 0}, {"two", 0}, {"", 0},    {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    Env env("VL3_SCAN_THREADS", c.value);
    const int n = dos::ScanThreads();
    if (c.want != 0) {
      EXPECT_EQ(n, c.want);
    } else {
      EXPECT_GE(n, 2);
      EXPECT_LE(n, 16);
    }
  }
}

}  // namespace
