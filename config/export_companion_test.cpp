// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/companion_config.h"
#include "config/config_block.h"
#include "config/editor_test_support.h"
#include "config/save_config.h"
#include "platform/dos/dos_path.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"

namespace config {
namespace {

using testing::AllAttr;
using testing::TextAt;

// The save sequence as the closing prompt starts it, in a directory of its
// own.  It is only run where it stops before the program file is touched:
// the program file is the running test itself.
class SaveSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config = MakeInitialBlock();
    here_ = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    dos::ClearPathCache();
  }
  void TearDown() override {
    EXPECT_EQ(chdir(here_.c_str()), 0);
    dos::ClearPathCache();
    Config = MakeInitialBlock();
    testboard::ResetProcessState();
  }

  // Returns the end code, or -1 when the sequence returned.
  int Save() {
    return testing::RunEditor("", [] {
      con::SetWindow(20, 18, 60, 21);
      con::SetForeground(15);
      con::SetBackground(4);
      con::ClearWindow();
      con::SetWindow(26, 19, 59, 20);
      con::Write("Press ENTER to Update EXE file");
      SaveSequence();
    });
  }

  testboard::TempDir dir_;
  std::string here_;
};

TEST_F(SaveSequenceTest, ExportReplacesTheDataFileWithTheCutRecord) {
  Config.OutputPath.Set("C:\\" + std::string(57, 'D'));
  Config.OutputFormat = 2;
  Config.TextColour = 255;
  {
    std::ofstream old(dir_.path() + "/getvl3.dat", std::ios::binary);
    old << std::string(300, 'x');
  }
  ExportCompanionConfig();

  const std::string data = testboard::ReadBytes(dir_.path() + "/getvl3.dat");
  ASSERT_EQ(data.size(), sizeof(CompanionConfig));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
  CompanionConfig exported;
  memcpy(&exported, data.data(), sizeof exported);
  EXPECT_EQ(exported.OutputPath.length, 40);
  EXPECT_EQ(exported.OutputPath.Get(), "C:\\" + std::string(37, 'D'));
  EXPECT_EQ(exported.MailFile.Get(), Config.MailFile.Get());
  EXPECT_EQ(exported.OutputFormat, 2);
  EXPECT_EQ(exported.TextColour, 255);
}

TEST_F(SaveSequenceTest, TheNoticeComesFirstInTheClosingPromptsColours) {
  // A data file that cannot be created stops the sequence right after the
  // notice, before the screen is cleared.
  std::filesystem::create_directory(dir_.path() + "/GETVL3.DAT");
  EXPECT_EQ(Save(), 5);
  EXPECT_EQ(TextAt(26, 19, 34), "Updating VList Exec File" + std::string(10, ' '));
  EXPECT_TRUE(AllAttr(26, 19, 49, 19, 0x4F));
  EXPECT_TRUE(AllAttr(20, 18, 60, 21, 0x4F));
  EXPECT_EQ(con::TextAttr(), 0x0F);
}

}  // namespace
}  // namespace config
