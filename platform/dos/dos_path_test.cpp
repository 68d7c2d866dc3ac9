// SPDX-License-Identifier: MIT
#include "platform/dos/dos_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dir_listing.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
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
    std::filesystem::create_directories(full.substr(0, slash));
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
  Make("OPUS/area1/DIR.BBS");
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
      {"C:\\OPUS\\AREA1\\Dir.BBS", dos::kOk, "OPUS/area1/DIR.BBS"},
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

// A name of few letters is looked up spelling by spelling, a longer one in
// the listing; both find what the listing finds: the one entry that
// matches ignoring case, none, or where several do, the first in the
// directory's order.
TEST_F(DriveTest, EveryWayOfLookingFindsWhatTheListingFinds) {
  Make("OPUS/AREA1/dir.bbs");
  Make("OPUS/AREA2/1.MSG");
  Make("OPUS/AREA3/dIR.bbs");
  Make("OPUS/AREA3/Dir.BBs");
  Make("OPUS/AREA4/lastuse1.BBS");
  Make("OPUS/AREA4/LastUse1.bbs");
  Make("OPUS/AREA4/12.Msg");
  std::filesystem::create_directories(root() + "/OPUS/AREA5/dir.Bbs");
  auto first_listed = [&](const std::string& area, const std::string& name) {
    for (const auto& e : std::filesystem::directory_iterator(root() + "/OPUS/" + area)) {
      const std::string n = e.path().filename().string();
      if (dos::SameIgnoringAsciiCase(n, name)) return "OPUS/" + area + "/" + n;
    }
    return std::string();
  };
  struct Case {
    const char* dos;
    uint16_t rc;
    std::string host_rel;
  };
  const Case cases[] = {
      {"C:\\OPUS\\AREA1\\Dir.BBS", dos::kOk, "OPUS/AREA1/dir.bbs"},
      {"C:\\OPUS\\AREA2\\Dir.BBS", dos::kFileNotFound, "OPUS/AREA2/Dir.BBS"},
      {"C:\\OPUS\\AREA2\\1.msg", dos::kOk, "OPUS/AREA2/1.MSG"},
      {"C:\\OPUS\\AREA3\\Dir.BBS", dos::kOk, first_listed("AREA3", "Dir.BBS")},
      {"C:\\OPUS\\AREA4\\LASTUSE1.bbs", dos::kOk, first_listed("AREA4", "LASTUSE1.BBS")},
      {"C:\\OPUS\\AREA4\\LASTUSE2.BBS", dos::kFileNotFound, "OPUS/AREA4/LASTUSE2.BBS"},
      {"C:\\OPUS\\AREA4\\12.MSG", dos::kOk, "OPUS/AREA4/12.Msg"},
      {"C:\\OPUS\\AREA4\\Dir.BBS", dos::kFileNotFound, "OPUS/AREA4/Dir.BBS"},
      {"C:\\OPUS\\AREA5\\Dir.BBS", dos::kOk, "OPUS/AREA5/dir.Bbs"},
      {"C:\\OPUS\\AREA5\\DIR.BBS\\X", dos::kFileNotFound, "OPUS/AREA5/dir.Bbs/X"},
      {"C:\\OPUS\\AREA6\\Dir.BBS", dos::kPathNotFound, "OPUS/AREA6/Dir.BBS"},
  };
  for (bool listed_before : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.dos) + (listed_before ? " after a listing" : ""));
      std::string host;
      EXPECT_EQ(dos::ResolvePath(c.dos, &host), c.rc);
      EXPECT_EQ(host, root() + "/" + c.host_rel);
    }
    // A long name that is not there has each directory listed (and the
    // listing kept, the directories being an hour old).
    for (const char* area : {"AREA1", "AREA2", "AREA3", "AREA4", "AREA5"}) {
      const std::string d = root() + "/OPUS/" + area;
      struct stat st {};
      ASSERT_EQ(stat(d.c_str(), &st), 0);
      const struct timespec old_time[2] = {{st.st_mtim.tv_sec - 3600, 0},
                                           {st.st_mtim.tv_sec - 3600, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, d.c_str(), old_time, 0), 0);
      std::string host;
      EXPECT_EQ(dos::ResolvePath(d + "/NO_SUCH_NAME.BBS", &host), dos::kFileNotFound);
    }
  }
}

// A file system that keeps whole seconds (FAT, ext2 with small inodes)
// shows a directory changed within the same second with the time it had.
// Here the directory's time is set back by hand to what it was, which is
// what such a file system would show.
class CoarseTimeTest : public DriveTest {
 protected:
  std::string Dir() const { return root() + "/OPUS"; }
  struct timespec DirTime() const {
    struct stat st {};
    EXPECT_EQ(stat(Dir().c_str(), &st), 0);
    return st.st_mtim;
  }
  void SetDirTime(const struct timespec& t) const {
    const struct timespec both[2] = {t, t};
    ASSERT_EQ(utimensat(AT_FDCWD, Dir().c_str(), both, 0), 0);
  }
  bool Finds(const char* dos_name, const std::string& host_rel) const {
    std::string host;
    return dos::ResolvePath(dos_name, &host) == dos::kOk && host == root() + "/" + host_rel;
  }
};

TEST_F(CoarseTimeTest, OwnCreatesRenamesAndDeletesDropTheListing) {
  Make("OPUS/USER.BBS");
  // An hour old: a listing taken now is kept.
  const struct timespec old_time { DirTime().tv_sec - 3600, 0 };
  SetDirTime(old_time);
  EXPECT_FALSE(Finds("C:\\OPUS\\VLIST.BBS", "OPUS/Vlist.bbs"));

  dos::File f;
  ASSERT_EQ(f.Create("C:\\OPUS\\Vlist.bbs"), dos::kOk);
  f.Close();
  SetDirTime(old_time);
  EXPECT_TRUE(Finds("C:\\OPUS\\VLIST.BBS", "OPUS/Vlist.bbs"));

  ASSERT_EQ(dos::RenameFile("C:\\OPUS\\VLIST.BBS", "C:\\OPUS\\Msgbase.bbs"), dos::kOk);
  SetDirTime(old_time);
  EXPECT_FALSE(Finds("C:\\OPUS\\VLIST.BBS", "OPUS/Vlist.bbs"));
  EXPECT_TRUE(Finds("C:\\OPUS\\MSGBASE.BBS", "OPUS/Msgbase.bbs"));

  ASSERT_EQ(dos::DeleteFile("C:\\OPUS\\MSGBASE.BBS"), dos::kOk);
  SetDirTime(old_time);
  // Created again by another name: the deleted one is not offered.
  ASSERT_EQ(f.Create("C:\\OPUS\\MSGBASE.bbs"), dos::kOk);
  f.Close();
  SetDirTime(old_time);
  EXPECT_TRUE(Finds("C:\\OPUS\\msgbase.BBS", "OPUS/MSGBASE.bbs"));
}

TEST_F(CoarseTimeTest, AListingTakenInTheDirectorysOwnSecondIsNotKept) {
  Make("OPUS/USER.BBS");
  // A directory whose time is this very moment (to the whole second, as
  // such a file system keeps it).
  const struct timespec now_time { DirTime().tv_sec, 0 };
  SetDirTime(now_time);
  EXPECT_FALSE(Finds("C:\\OPUS\\LASTUSE1.BBS", "OPUS/lastuse1.bbs"));
  // Another program adds the file within that second.
  Make("OPUS/lastuse1.bbs");
  SetDirTime(now_time);
  EXPECT_TRUE(Finds("C:\\OPUS\\LASTUSE1.BBS", "OPUS/lastuse1.bbs"));

  // A fine-grained time just now is within the kernel's clock step too.
  struct timespec fine {};
  clock_gettime(CLOCK_REALTIME, &fine);
  if (fine.tv_nsec == 0) fine.tv_nsec = 1;
  SetDirTime(fine);
  EXPECT_FALSE(Finds("C:\\OPUS\\LASTUSE2.BBS", "OPUS/lastuse2.bbs"));
  Make("OPUS/lastuse2.bbs");
  SetDirTime(fine);
  EXPECT_TRUE(Finds("C:\\OPUS\\LASTUSE2.BBS", "OPUS/lastuse2.bbs"));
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

// An area of thousands of names is listed in several reads of the
// directory; every mask, the scan's "*.MSG" among them, lists exactly the
// names that match it, whatever their case.
TEST_F(DriveTest, ListsEveryMatchOfALargeDirectory) {
  std::vector<std::string> made;
  for (int n = 1; n <= 3000; ++n) {
    made.push_back(std::to_string(n) + (n % 3 == 0 ? ".msg" : ".MSG"));
    Make("AREA/" + made.back());
  }
  Make("AREA/LASTREAD");
  Make("AREA/5.MSG.BAK");
  Make("AREA/DIR.MSG/inner");  // a directory: not listed
  ASSERT_EQ(dos::ChangeDir("C:\\AREA"), dos::kOk);
  for (const char* mask : {"*.MSG", "*.msg", "1?.MSG", "*1.M*", "*"}) {
    std::vector<std::string> want;
    for (const std::string& name : made)
      if (dos::WildcardMatch(mask, name)) want.push_back(name);
    if (dos::WildcardMatch(mask, "LASTREAD")) want.push_back("LASTREAD");
    if (dos::WildcardMatch(mask, "5.MSG.BAK")) want.push_back("5.MSG.BAK");
    std::vector<std::string> got;
    ASSERT_EQ(dos::ListPlainFiles(mask, &got), dos::kOk) << mask;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << mask;
  }
  // A list handed in is replaced, not added to.
  ASSERT_EQ(dos::ListPlainFiles("*.MSG", &made), dos::kOk);
  EXPECT_EQ(made.size(), 3000u);
}

// A numbered listing keeps, in directory order, exactly the names of the
// full listing that are numbered at least the least, and gives the top
// number of every name; without a number it keeps them all.
TEST_F(DriveTest, NumberedListingKeepsTheNamesFromTheLeastUp) {
  for (int n = 1; n <= 3000; ++n)
    Make("AREA/" + std::to_string(n) + (n % 3 == 0 ? ".msg" : ".MSG"));
  Make("AREA/0012.MSG");
  Make("AREA/X.MSG");
  Make("AREA/77.TXT");
  Make("AREA/9000.MSG/inner");  // a directory: not listed, nor counted
  ASSERT_EQ(dos::ChangeDir("C:\\AREA"), dos::kOk);
  const dos::NameNumber digits = [](std::string_view name) {
    int32_t n = 0;
    for (char c : name.substr(0, name.find('.'))) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  std::vector<std::string> all;
  ASSERT_EQ(dos::ListPlainFiles("*.MSG", &all), dos::kOk);
  for (int32_t least : {0, 1, 12, 2999, 3000, 3001}) {
    std::vector<std::string> want;
    for (const std::string& name : all)
      if (digits(name) >= least) want.push_back(name);
    dos::NameList got;
    got.push_back("left from before");
    int32_t top = -1;
    ASSERT_EQ(dos::ListNumberedFiles("*.MSG", digits, least, &got, &top), dos::kOk);
    EXPECT_EQ(top, 3000) << least;
    std::vector<std::string> kept;
    for (size_t k = 0; k < got.size(); ++k) {
      kept.emplace_back(got[k]);
      EXPECT_STREQ(got.c_str(k), kept.back().c_str());
    }
    EXPECT_EQ(kept, want) << least;
  }
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  dos::NameList every;
  int32_t top = -1;
  ASSERT_EQ(dos::ListNumberedFilesAt(fd, "*.MSG", nullptr, 5000, &every, &top), dos::kOk);
  ::close(fd);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(every.size(), all.size());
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
