#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/dos_error.h"
#include "tests/testlib/board.h"

namespace {

TEST(DosFile, AppendCutsAtTheFirstEndMarkInTheLast128Bytes) {
  testboard::TempDir dir;
  struct Case {
    std::string before;
    std::string after;
  };
  const std::string long_head(200, 'a');
  const Case cases[] = {
      {"abc", "abcXY"},
      {"abc\x1A", "abcXY"},
      {"ab\x1A" "c\x1A", "abXY"},
      // A mark further back than 128 bytes from the end stays.
      {"\x1A" + long_head, "\x1A" + long_head + "XY"},
      {long_head + "\x1Azz", long_head + "XY"},
  };
  for (const Case& c : cases) {
    std::string path = dir.path() + "/t.bbs";
    testboard::WriteBytes(path, c.before);
    dos::File f;
    ASSERT_EQ(f.OpenAppend(path), dos::kOk);
    ASSERT_EQ(f.Write("XY"), dos::kOk);
    ASSERT_EQ(f.Close(), dos::kOk);
    EXPECT_EQ(testboard::ReadBytes(path), c.after);
  }
}

TEST(DosFile, CreateForAppendKeepsWhatIsThere) {
  testboard::TempDir dir;
  std::string path = dir.path() + "/VL3.LOG";
  dos::File a, b;
  ASSERT_EQ(a.CreateForAppend(path), dos::kOk);
  ASSERT_EQ(a.Write("one\r\n"), dos::kOk);
  // A second creator that came a moment later appends, it does not empty.
  ASSERT_EQ(b.CreateForAppend(path), dos::kOk);
  ASSERT_EQ(b.Write("two\r\n"), dos::kOk);
  a.Close();
  b.Close();
  EXPECT_EQ(testboard::ReadBytes(path), "one\r\ntwo\r\n");
}

TEST(DosFile, ReportsDosCodes) {
  testboard::TempDir dir;
  dos::File f;
  EXPECT_EQ(f.OpenRead(dir.path() + "/missing"), dos::kFileNotFound);
  EXPECT_EQ(f.OpenRead(dir.path() + "/nodir/missing"), dos::kPathNotFound);
  EXPECT_EQ(f.OpenRead(dir.path()), dos::kAccessDenied);
  std::string ro = dir.path() + "/ro.bbs";
  testboard::WriteBytes(ro, "12345");
  chmod(ro.c_str(), 0444);
  if (geteuid() != 0) {
    EXPECT_EQ(f.OpenReadWrite(ro), dos::kAccessDenied);
  }
  // Reading needs no write access: the board's files may be read-only.
  ASSERT_EQ(f.OpenRead(ro), dos::kOk);
  char buf[8];
  EXPECT_EQ(f.ReadExact(buf, 8), dos::kReadPastEnd);
  size_t got = 0;
  ASSERT_EQ(f.Seek(2), dos::kOk);
  EXPECT_EQ(f.Read(buf, 8, &got), dos::kOk);
  EXPECT_EQ(got, 3u);
  // DOS refuses a write through a handle opened for reading.
  EXPECT_EQ(f.Write("x"), dos::kAccessDenied);
  f.Close();
  EXPECT_EQ(f.Write("x"), dos::kFileNotOpen);
}

TEST(DosFile, ReadLineTakesTheFirstLineUpToItsLimit) {
  testboard::TempDir dir;
  std::string path = dir.path() + "/Dir.BBS";
  struct Case {
    std::string bytes;
    size_t max;
    uint16_t rc;
    std::string line;
  };
  const Case cases[] = {
      {"General chat\r\nsecond\r\n", 80, dos::kOk, "General chat"},
      {"Sysop", 80, dos::kOk, "Sysop"},
      {"abcdef\n", 3, dos::kOk, "abc"},
      {"", 80, dos::kReadPastEnd, ""},
      {"\r\n", 80, dos::kOk, ""},
      {"x\x1Ay", 80, dos::kOk, "x"},
  };
  for (const Case& c : cases) {
    testboard::WriteBytes(path, c.bytes);
    dos::File f;
    ASSERT_EQ(f.OpenRead(path), dos::kOk);
    std::string line;
    EXPECT_EQ(f.ReadLine(&line, c.max), c.rc);
    EXPECT_EQ(line, c.line);
  }
  testboard::WriteBytes(path, "one\r\ntwo\rthree");
  dos::File f;
  ASSERT_EQ(f.OpenRead(path), dos::kOk);
  std::string a, b, c, d;
  f.ReadLine(&a, 80);
  f.ReadLine(&b, 80);
  f.ReadLine(&c, 80);
  EXPECT_EQ(a + "|" + b + "|" + c, "one|two|three");
  EXPECT_EQ(f.ReadLine(&d, 80), dos::kReadPastEnd);
}

TEST(DosFile, CreateEmptiesAndRenameReplaces) {
  testboard::TempDir dir;
  std::string a = dir.path() + "/a", b = dir.path() + "/B";
  testboard::WriteBytes(a, "old contents");
  testboard::WriteBytes(b, "target");
  dos::File f;
  ASSERT_EQ(f.Create(a), dos::kOk);
  ASSERT_EQ(f.Write("new"), dos::kOk);
  ASSERT_EQ(f.Flush(), dos::kOk);
  ASSERT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(testboard::ReadBytes(a), "new");
  ASSERT_EQ(dos::RenameFile(a, dir.path() + "/b"), dos::kOk);
  EXPECT_EQ(testboard::ReadBytes(b), "new");  // b matched B ignoring case
  EXPECT_FALSE(dos::Exists(a));
  EXPECT_EQ(dos::DeleteFile(b), dos::kOk);
  EXPECT_EQ(dos::DeleteFile(b), dos::kFileNotFound);
}

}  // namespace
