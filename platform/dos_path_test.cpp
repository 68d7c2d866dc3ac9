#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/dos_dir.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "tests/testlib/board.h"

namespace {

// A drive C: mapped onto a temporary directory, with the current
// directory restored afterwards.
class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    old_cwd_ = getcwd(buf, sizeof buf);
    setenv("VL3_DRIVE_C", dir_.path().c_str(), 1);
    unsetenv("VL3_DRIVE_D");
    dos::ClearPathCache();
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    unsetenv("VL3_DRIVE_C");
  }
  void Make(const std::string& rel, const std::string& bytes = "x") {
    std::string full = dir_.path() + "/" + rel;
    size_t slash = full.find_last_of('/');
    std::string cmd = "mkdir -p '" + full.substr(0, slash) + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    FILE* f = fopen(full.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string root() const { return dir_.path(); }

  testboard::TempDir dir_;
  std::string old_cwd_;
};

TEST_F(DriveTest, ResolvesDrivePathsCaseInsensitively) {
  Make("OPUS/USER.BBS");
  Make("OPUS/Misc/ismail.bbs");
  Make("OPUS/area1/12.msg");
  struct Case {
    const char* dos;
    uint16_t rc;
    const char* host_rel;  // relative to the drive root
  };
  const Case cases[] = {
      {"C:\\OPUS\\USER.BBS", dos::kOk, "OPUS/USER.BBS"},
      {"c:\\opus\\user.bbs", dos::kOk, "OPUS/USER.BBS"},
      {"C:\\OPUS\\MISC\\ISMAIL.BBS", dos::kOk, "OPUS/Misc/ismail.bbs"},
      {"C:\\OPUS\\AREA1\\12.MSG", dos::kOk, "OPUS/area1/12.msg"},
      {"C:\\OPUS\\NOPE.BBS", dos::kFileNotFound, "OPUS/NOPE.BBS"},
      {"C:\\NOWHERE\\X.BBS", dos::kPathNotFound, "NOWHERE/X.BBS"},
      {"D:\\OPUS\\USER.BBS", dos::kBadDrive, nullptr},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(dos::ResolvePath(c.dos, &host), c.rc) << c.dos;
    if (c.host_rel != nullptr) {
      EXPECT_EQ(host, root() + "/" + c.host_rel) << c.dos;
    }
  }
}

TEST_F(DriveTest, HostPathsAndRelativePathsWork) {
  Make("OPUS/USER.BBS");
  std::string host;
  EXPECT_EQ(dos::ResolvePath(root() + "/OPUS/USER.BBS", &host), dos::kOk);
  EXPECT_EQ(host, root() + "/OPUS/USER.BBS");
  ASSERT_EQ(dos::ChangeDir("C:\\opus"), dos::kOk);
  EXPECT_EQ(dos::ResolvePath("user.bbs", &host), dos::kOk);
  EXPECT_EQ(host, "USER.BBS");
  // \X on the current drive and C:X relative to the drive's directory.
  EXPECT_EQ(dos::ResolvePath("\\OPUS\\USER.BBS", &host), dos::kOk);
  EXPECT_EQ(host, root() + "/OPUS/USER.BBS");
  EXPECT_EQ(dos::ResolvePath("C:USER.BBS", &host), dos::kOk);
  // A host path as OutputPath, with a file name joined by a backslash,
  // while the current directory lies on a mapped drive.
  EXPECT_EQ(dos::ResolvePath(root() + "/OPUS\\USER.BBS", &host), dos::kOk);
  EXPECT_EQ(host, root() + "/OPUS/USER.BBS");
}

TEST_F(DriveTest, CurrentDirectoryIsShownInDosForm) {
  Make("OPUS/Misc/x");
  ASSERT_EQ(dos::ChangeDir("C:\\OPUS\\MISC"), dos::kOk);
  EXPECT_EQ(dos::GetCurrentDir(), "C:\\OPUS\\Misc");
  ASSERT_EQ(dos::ChangeDir("C:\\"), dos::kOk);
  EXPECT_EQ(dos::GetCurrentDir(), "C:\\");
  EXPECT_EQ(dos::ChangeDir("C:\\NOWHERE"), dos::kPathNotFound);
  EXPECT_EQ(dos::ChangeDir("C:\\OPUS\\MISC\\x"), dos::kPathNotFound);  // a file
  EXPECT_EQ(dos::ChangeDir("Q:\\"), dos::kBadDrive);
  ASSERT_EQ(dos::ChangeDir("/"), dos::kOk);
  EXPECT_EQ(dos::GetCurrentDir(), "/");
}

TEST_F(DriveTest, CreateReusesAnEntryThatDiffersOnlyInCase) {
  Make("OPUS/vl3_data.bbs", "old");
  dos::File f;
  ASSERT_EQ(f.Create("C:\\OPUS\\VL3_Data.BBS"), dos::kOk);
  EXPECT_EQ(f.host_path(), root() + "/OPUS/vl3_data.bbs");
  f.Close();
  // A new file appears under the name it was given, and is found again.
  ASSERT_EQ(f.Create("C:\\OPUS\\VList.bbs"), dos::kOk);
  f.Close();
  std::string host;
  EXPECT_EQ(dos::ResolvePath("C:\\OPUS\\VLIST.BBS", &host), dos::kOk);
  EXPECT_EQ(host, root() + "/OPUS/VList.bbs");
}

TEST_F(DriveTest, FindsPlainFilesByWildcardIgnoringCase) {
  Make("OPUS/SYSTEM1.BBS");
  Make("OPUS/system7.bbs");
  Make("OPUS/USER.BBS");
  Make("OPUS/SYSTEM9.BBS/inner");  // a directory: not listed
  ASSERT_EQ(dos::ChangeDir("C:\\OPUS"), dos::kOk);
  dos::SearchRec rec;
  std::vector<std::string> names;
  for (uint16_t rc = dos::FindFirstEntry("SYSTEM*.BBS", 0, &rec); rc == 0;
       rc = dos::FindNextEntry(&rec))
    names.push_back(rec.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SYSTEM1.BBS", "system7.bbs"}));
  EXPECT_EQ(dos::FindFirstEntry("*.MSG", 0, &rec), dos::kNoMoreFiles);
  EXPECT_EQ(dos::FindFirstEntry("C:\\NOWHERE\\*.MSG", 0, &rec), dos::kPathNotFound);
}

TEST(WildcardMatch, FollowsDosNames) {
  EXPECT_TRUE(dos::WildcardMatch("*.MSG", "12.msg"));
  EXPECT_TRUE(dos::WildcardMatch("SYSTEM*.BBS", "SYSTEM.BBS"));
  EXPECT_TRUE(dos::WildcardMatch("?.MSG", "1.MSG"));
  EXPECT_FALSE(dos::WildcardMatch("?.MSG", "12.MSG"));
  EXPECT_FALSE(dos::WildcardMatch("*.MSG", "12.MSG.BAK"));
  EXPECT_FALSE(dos::WildcardMatch("SYSTEM*.BBS", "USER.BBS"));
  // Host names may hold the wildcard characters themselves.
  EXPECT_TRUE(dos::WildcardMatch("*", "*-x"));
  EXPECT_TRUE(dos::WildcardMatch("*.MSG", "*1.MSG"));
}

}  // namespace
