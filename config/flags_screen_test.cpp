// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "config/config_block.h"
#include "config/editor_screens.h"
#include "config/editor_test_support.h"

namespace config {
namespace {

using testing::AllAttr;
using testing::Entry;
using testing::RunEditor;
using testing::TextAt;

constexpr const char* kFlagLabels[10] = {
    "Check RCVD mail     ", "Check Privilege     ", "Pause after Display ", "Direct Screen Write ",
    "Rescan during Update", "Show Msg Text       ", "Include Areas       ", "Exclude Areas       ",
    "Enable ToALL Users  ", "Activate Log        ",
};

const std::string kFlags = Entry(8);

// Screen row of flag row n.
int Row(int n) { return kBoxTop + n; }

std::string Value(int n) { return TextAt(49, Row(n), 3); }

class FlagsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Config = MakeInitialBlock(); }
  void TearDown() override { Config = MakeInitialBlock(); }
};

// The labels over the main menu's, each value black on light grey, the
// first bar light grey on blue up to the values; any byte but 0 reads as
// on.
TEST_F(FlagsScreenTest, ShowsLabelsValuesAndTheFirstBar) {
  Config.ActivateLog = 1;
  Config.DirectScreenWrite = 7;
  EXPECT_EQ(RunEditor(kFlags), 255);
  testing::ExpectScreen("flags");
}

TEST_F(FlagsScreenTest, EnterTogglesTheSelectedFlag) {
  struct Case {
    std::string keys;
    uint8_t ConfigBlock::*flag;
    int row;
    uint8_t value;
  } cases[] = {
      {"PPPPPP\r", &ConfigBlock::IncludeAreas, 7, 1},
      {"PPPPPP\r\r", &ConfigBlock::IncludeAreas, 7, 0},
      {"\r", &ConfigBlock::CheckRcvdMail, 1, 0},
      {"H\r", &ConfigBlock::ActivateLog, 10, 1},
      {"HP\r", &ConfigBlock::CheckRcvdMail, 1, 0},
      {"PPPPPPPPPP\r", &ConfigBlock::CheckRcvdMail, 1, 0},
      {"PPPPPPP\r", &ConfigBlock::ExcludeAreas, 8, 1},
      {"PPPPPPPP\r", &ConfigBlock::EnableToAll, 9, 1},
      {"PPPP\r", &ConfigBlock::RescanOnUpdate, 5, 1},
      {"PPPPP\r", &ConfigBlock::ShowMsgText, 6, 1},
      {"PP\r", &ConfigBlock::PauseAfterDisplay, 3, 0},
      {"P\r", &ConfigBlock::CheckPrivilege, 2, 1},
      {"PPP\r", &ConfigBlock::DirectScreenWrite, 4, 1},
      {"pPh\r", &ConfigBlock::CheckPrivilege, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Config = MakeInitialBlock();
    EXPECT_EQ(RunEditor(kFlags + c.keys), 255);
    EXPECT_EQ(Config.*c.flag, c.value);
    EXPECT_EQ(Value(c.row), c.value ? "YES" : "No ");
    // The bar on the selected row, white on blue; the others plain.
    for (int n = 1; n <= 10; ++n) {
      uint8_t attr = n == c.row ? 0x1F : 0x71;
      EXPECT_TRUE(AllAttr(26, Row(n), 47, Row(n), attr)) << n;
    }
  }
}

TEST_F(FlagsScreenTest, ADamagedFlagByteBecomesOne) {
  Config.EnableToAll = 5;
  EXPECT_EQ(RunEditor(kFlags + "PPPPPPPP\r"), 255);
  EXPECT_EQ(Config.EnableToAll, 1);
  EXPECT_EQ(Value(9), "YES");
}

TEST_F(FlagsScreenTest, EscReturnsToTheMenuWithItsBoxRedrawn) {
  EXPECT_EQ(RunEditor(kFlags + "PPPPPP\r\x1b"), 255);
  EXPECT_EQ(Config.IncludeAreas, 1);
  EXPECT_EQ(TextAt(27, Row(1), 24), "Output Files Destination");
  EXPECT_EQ(TextAt(26, Row(8), 26), " Alter System Flags       ");
  EXPECT_TRUE(AllAttr(26, Row(8), 51, Row(8), 0x1F));
  EXPECT_EQ(TextAt(49, Row(7), 3), "   ");
  EXPECT_EQ(TextAt(30, 19, 19), "Modify user options");
  // The key help row was not touched.
  EXPECT_EQ(TextAt(51, 25, 3), "ESC");
}

}  // namespace
}  // namespace config
