// SPDX-License-Identifier: MIT
#include "platform/program_file/program_block.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos_error.h"
#include "tests/testlib/board.h"

namespace {

namespace fs = std::filesystem;

// A block of our own in this test program, found again in a copy of it.
constexpr size_t kBlockSize = 37;
[[gnu::section(".pbtestblk"), gnu::used]] unsigned char TestBlock[kBlockSize] = {
    'b', 'l', 'o', 'c', 'k', 0xE1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,
    14,  15,  16,  17,  18,  19,   20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 0xFF};

class ProgramBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.path() + "/prog";
    fs::copy_file("/proc/self/exe", program_);
    chmod(program_.c_str(), 0751);
    original_ = testboard::ReadBytes(program_);
  }

  std::string Entries() const {
    std::string names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      names += e.path().filename().string() + " ";
    return names;
  }

  testboard::TempDir dir_;
  std::string program_;
  std::string original_;
};

TEST_F(ProgramBlockTest, FindsTheSectionsBytesInTheFile) {
  uint64_t offset = 0;
  ASSERT_EQ(dos::FindProgramBlock(program_, ".pbtestblk", kBlockSize, &offset), 0);
  ASSERT_LE(offset + kBlockSize, original_.size());
  EXPECT_EQ(0, memcmp(original_.data() + offset, TestBlock, kBlockSize));

  unsigned char read[kBlockSize] = {};
  ASSERT_EQ(dos::ReadProgramBlock(program_, ".pbtestblk", read, kBlockSize), 0);
  EXPECT_EQ(0, memcmp(read, TestBlock, kBlockSize));
}

TEST_F(ProgramBlockTest, RefusesWhatIsNotExactlyTheBlock) {
  testboard::WriteBytes(dir_.path() + "/text", "not a program at all\r\n");
  testboard::WriteBytes(dir_.path() + "/short", original_.substr(0, 40));
  testboard::WriteBytes(dir_.path() + "/headless", original_.substr(0, 4096));
  // Section headers said to lie far beyond the end of the file.
  std::string far = original_;
  for (int i = 0; i < 8; ++i) far[0x28 + i] = static_cast<char>(0x7F);
  testboard::WriteBytes(dir_.path() + "/far", far);

  struct Case {
    std::string file;
    std::string section;
    size_t size;
    uint16_t code;
  } cases[] = {
      {"prog", ".pbtestblk", kBlockSize - 1, dos::kReadPastEnd},
      {"prog", ".pbtestblk", kBlockSize + 1, dos::kReadPastEnd},
      {"prog", ".pbtestbl", kBlockSize, dos::kReadPastEnd},
      {"prog", ".nosuchsection", kBlockSize, dos::kReadPastEnd},
      {"prog", ".bss", kBlockSize, dos::kReadPastEnd},
      {"text", ".pbtestblk", kBlockSize, dos::kReadPastEnd},
      {"short", ".pbtestblk", kBlockSize, dos::kReadPastEnd},
      {"headless", ".pbtestblk", kBlockSize, dos::kReadPastEnd},
      {"far", ".pbtestblk", kBlockSize, dos::kReadPastEnd},
      {"missing", ".pbtestblk", kBlockSize, dos::kFileNotFound},
      {"nodir/prog", ".pbtestblk", kBlockSize, dos::kPathNotFound},
  };
  unsigned char block[kBlockSize + 1] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.section + " " + std::to_string(c.size));
    std::string path = dir_.path() + "/" + c.file;
    uint64_t offset = 0;
    EXPECT_EQ(dos::FindProgramBlock(path, c.section, c.size, &offset), c.code);
    EXPECT_EQ(dos::ReadProgramBlock(path, c.section, block, c.size), c.code);
    std::string before = testboard::ReadBytes(path);
    EXPECT_EQ(dos::WriteProgramBlock(path, c.section, block, c.size), c.code);
    EXPECT_EQ(testboard::ReadBytes(path), before);
  }
  EXPECT_EQ(Entries().find(".prog."), std::string::npos) << Entries();
}

TEST_F(ProgramBlockTest, WritesOnlyTheBlockAndKeepsTheFile) {
  unsigned char fresh[kBlockSize];
  for (size_t i = 0; i < kBlockSize; ++i) fresh[i] = static_cast<unsigned char>(0xA0 + i);
  uint64_t offset = 0;
  ASSERT_EQ(dos::FindProgramBlock(program_, ".pbtestblk", kBlockSize, &offset), 0);

  ASSERT_EQ(dos::WriteProgramBlock(program_, ".pbtestblk", fresh, kBlockSize), 0);

  std::string now = testboard::ReadBytes(program_);
  ASSERT_EQ(now.size(), original_.size());
  EXPECT_EQ(now.substr(0, offset), original_.substr(0, offset));
  EXPECT_EQ(0, memcmp(now.data() + offset, fresh, kBlockSize));
  EXPECT_EQ(now.substr(offset + kBlockSize), original_.substr(offset + kBlockSize));
  struct stat st;
  ASSERT_EQ(stat(program_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(Entries(), "prog ");

  // A second save over the first reads back what it wrote.
  fresh[0] = 'Z';
  ASSERT_EQ(dos::WriteProgramBlock(program_, ".pbtestblk", fresh, kBlockSize), 0);
  unsigned char back[kBlockSize];
  ASSERT_EQ(dos::ReadProgramBlock(program_, ".pbtestblk", back, kBlockSize), 0);
  EXPECT_EQ(0, memcmp(back, fresh, kBlockSize));
}

TEST_F(ProgramBlockTest, ALinkedProgramIsWrittenWhereItLies) {
  std::string link = dir_.path() + "/link";
  fs::create_symlink(program_, link);
  unsigned char fresh[kBlockSize] = {'L'};
  ASSERT_EQ(dos::WriteProgramBlock(link, ".pbtestblk", fresh, kBlockSize), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  unsigned char back[kBlockSize];
  ASSERT_EQ(dos::ReadProgramBlock(program_, ".pbtestblk", back, kBlockSize), 0);
  EXPECT_EQ(back[0], 'L');
}

TEST_F(ProgramBlockTest, ReadOnlyFileOrDirectoryIsRefusedBeforeAnyChange) {
  unsigned char fresh[kBlockSize] = {'X'};

  chmod(program_.c_str(), 0555);
  EXPECT_EQ(dos::WriteProgramBlock(program_, ".pbtestblk", fresh, kBlockSize), dos::kAccessDenied);
  EXPECT_EQ(testboard::ReadBytes(program_), original_);
  EXPECT_EQ(Entries(), "prog ");

  chmod(program_.c_str(), 0755);
  chmod(dir_.path().c_str(), 0555);
  EXPECT_EQ(dos::WriteProgramBlock(program_, ".pbtestblk", fresh, kBlockSize), dos::kAccessDenied);
  chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(testboard::ReadBytes(program_), original_);
  EXPECT_EQ(Entries(), "prog ");
}

TEST_F(ProgramBlockTest, CopiesAProgramWholeAndReplacesTheTargetAtOnce) {
  const std::string copy = dir_.path() + "/sub/copy";
  fs::create_directory(dir_.path() + "/sub");
  testboard::WriteBytes(copy, "an older program");
  ASSERT_EQ(dos::CopyProgramFile(program_, copy), 0);
  EXPECT_EQ(testboard::ReadBytes(copy), original_);
  struct stat st;
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  unsigned char back[kBlockSize];
  ASSERT_EQ(dos::ReadProgramBlock(copy, ".pbtestblk", back, kBlockSize), 0);
  EXPECT_EQ(0, memcmp(back, TestBlock, kBlockSize));

  // A link in the target's place is replaced, not followed.
  const std::string link = dir_.path() + "/sub/link";
  const std::string other = dir_.path() + "/other";
  testboard::WriteBytes(other, "left alone");
  fs::create_symlink(other, link);
  ASSERT_EQ(dos::CopyProgramFile(program_, link), 0);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(testboard::ReadBytes(other), "left alone");

  struct Case {
    std::string from, to;
    uint16_t code;
  } cases[] = {
      {dir_.path() + "/missing", dir_.path() + "/sub/x", dos::kFileNotFound},
      {dir_.path() + "/nodir/missing", dir_.path() + "/sub/x", dos::kPathNotFound},
      {dir_.path() + "/sub", dir_.path() + "/sub/x", dos::kAccessDenied},
      {program_, dir_.path() + "/nodir/x", dos::kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_EQ(dos::CopyProgramFile(c.from, c.to), c.code);
    EXPECT_FALSE(fs::exists(c.to));
  }
  chmod((dir_.path() + "/sub").c_str(), 0555);
  EXPECT_EQ(dos::CopyProgramFile(program_, copy), dos::kAccessDenied);
  chmod((dir_.path() + "/sub").c_str(), 0755);
  EXPECT_EQ(testboard::ReadBytes(copy), original_);
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(dir_.path() + "/sub"))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace
