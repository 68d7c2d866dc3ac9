// SPDX-License-Identifier: MIT
#include "platform/dos/dir_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "tests/testlib/board.h"

namespace {

namespace fs = std::filesystem;

// Every name gives what an open of the whole path, a read and a close
// give: the letter case of the name on disk, files shorter and longer
// than the read, and names that are no plain file.
TEST(DirFiles, ReadsWhatAnOpenOfTheWholePathReads) {
  testboard::TempDir dir;
  const std::string area = dir.path() + "/Area";
  fs::create_directory(area);
  testboard::WriteBytes(area + "/1.MSG", "exact name");
  testboard::WriteBytes(area + "/2.msg", "lower case");
  testboard::WriteBytes(area + "/3.Msg", "mixed case");
  testboard::WriteBytes(area + "/4.MSG", "");
  testboard::WriteBytes(area + "/5.MSG", std::string(3000, 'z'));
  fs::create_directory(area + "/6.MSG");
  ASSERT_EQ(mkfifo((area + "/7.MSG").c_str(), 0644), 0);
  struct Case {
    const char* name;
    uint16_t open_rc;
    std::string bytes;
  };
  const Case cases[] = {
      {"1.MSG", 0, "exact name"},           {"2.MSG", 0, "lower case"},
      {"3.MSG", 0, "mixed case"},           {"4.MSG", 0, ""},
      {"5.MSG", 0, std::string(2048, 'z')}, {"6.MSG", dos::kAccessDenied, ""},
      {"7.MSG", dos::kAccessDenied, ""},    {"8.MSG", dos::kFileNotFound, ""},
  };
  // The directory named in another letter case, as a DOS path would.
  for (const std::string& where : {area, dir.path() + "/AREA"}) {
    dos::DirFiles files(where);
    for (const Case& c : cases) {
      SCOPED_TRACE(where + " " + c.name);
      std::string buf(2048, '\0');
      size_t got = 0;
      uint16_t read_rc = 0;
      EXPECT_EQ(files.ReadHead(c.name, buf.data(), buf.size(), &got, &read_rc), c.open_rc);
      if (c.open_rc != 0) continue;
      EXPECT_EQ(read_rc, 0);
      EXPECT_EQ(buf.substr(0, got), c.bytes);
      dos::File f;
      ASSERT_EQ(f.OpenRead(where + "/" + c.name), 0);
      std::string whole(2048, '\0');
      size_t whole_got = 0;
      ASSERT_EQ(f.Read(whole.data(), whole.size(), &whole_got), 0);
      EXPECT_EQ(buf.substr(0, got), whole.substr(0, whole_got));
    }
  }
  // A directory that is not there finds nothing, and says so as an open would.
  dos::DirFiles none(dir.path() + "/none");
  std::string buf(16, '\0');
  size_t got = 0;
  uint16_t read_rc = 0;
  EXPECT_NE(none.ReadHead("1.MSG", buf.data(), buf.size(), &got, &read_rc), 0);
}

}  // namespace
