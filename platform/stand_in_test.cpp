#include "platform/stand_in.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "tests/testlib/board.h"

namespace {

// A process number that no process has now: a child that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(StandIn, TakesThePlaceOfTheFileOfAnyLetterCaseWithItsMode) {
  testboard::TempDir dir;
  testboard::WriteBytes(dir.path() + "/VLIST.BBS", "old");
  ASSERT_EQ(chmod((dir.path() + "/VLIST.BBS").c_str(), 0604), 0);
  dos::ClearPathCache();
  const std::string stand_in = dos::StandInPath(dir.path() + "/vlist.bbs");
  EXPECT_EQ(stand_in, dir.path() + "/vlist.bbs." + std::to_string(getpid()));
  testboard::WriteBytes(stand_in, "new");
  ASSERT_EQ(dos::PutStandInPlace(stand_in, dir.path() + "/vlist.bbs"), dos::kOk);
  EXPECT_EQ(testboard::ReadBytes(dir.path() + "/VLIST.BBS"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/vlist.bbs"));
  EXPECT_FALSE(std::filesystem::exists(stand_in));
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/VLIST.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST(StandIn, OnlyThoseOfEndedProcessesAreStale) {
  testboard::TempDir dir;
  const std::string file = dir.path() + "/Vlist1.bbs";
  const std::string ended = "Vlist1.bbs." + std::to_string(EndedProcess());
  const std::string ended_other_case = "VLIST1.BBS." + std::to_string(EndedProcess());
  const std::string live = "Vlist1.bbs." + std::to_string(getppid());
  // Not stand-ins of this file: another file's, and names that only look alike.
  const std::string others[] = {"Vlist2.bbs." + std::to_string(EndedProcess()), "Vlist1.bbs.x1",
                                "Vlist1.bbs.", "Vlist1.bbs"};
  for (const std::string& name : {ended, ended_other_case, live})
    testboard::WriteBytes(dir.path() + "/" + name, "part");
  for (const std::string& name : others) testboard::WriteBytes(dir.path() + "/" + name, "x");
  dos::ClearPathCache();
  dos::RemoveStaleStandIns(file);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + ended));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + ended_other_case));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + live));
  for (const std::string& name : others)
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + name)) << name;
}

}  // namespace
