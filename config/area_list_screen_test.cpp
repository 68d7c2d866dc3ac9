// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_block.h"
#include "config/editor_screens.h"
#include "config/editor_test_support.h"

namespace config {
namespace {

using testing::AllAttr;
using testing::AllBackground;
using testing::Entry;
using testing::RunEditor;
using testing::TextAt;

const std::string kAreas = Entry(10);

std::vector<int> Slots() {
  std::vector<int> s;
  for (int i = 0; i < 20; ++i) s.push_back(static_cast<uint8_t>(Config.AreaList.chars[i]));
  return s;
}

std::vector<int> SlotsOf(std::vector<int> filled) {
  filled.resize(20, 0);
  return filled;
}

// The list row as the screen shows it, to the window's right edge.
std::string ListRow() { return TextAt(16, 19, 49); }

std::string Shown(const std::string& numbers) {
  std::string s = " -: " + numbers;
  return s + std::string(49 - s.size(), ' ');
}

class AreaListScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Config = MakeInitialBlock(); }
  void TearDown() override { Config = MakeInitialBlock(); }
};

TEST_F(AreaListScreenTest, DrawsTheListBoxAndTheKeyLine) {
  EXPECT_EQ(RunEditor(kAreas), 255);
  EXPECT_TRUE(AllBackground(15, 18, 65, 21, 7));
  EXPECT_EQ(TextAt(26, 18, 27), "Areas To Include or Exclude");
  EXPECT_TRUE(AllAttr(26, 18, 52, 18, 0x71));
  EXPECT_EQ(ListRow(), Shown(""));
  EXPECT_TRUE(AllAttr(16, 19, 19, 19, 0x70));
  EXPECT_EQ(TextAt(27, 23, 20), "   (+) (-) or ESC   ");
  EXPECT_TRUE(AllAttr(27, 23, 46, 23, 0x70));
  EXPECT_TRUE(AllBackground(26, 23, 26, 23, 0));
}

TEST_F(AreaListScreenTest, AddsAndRemovesInSlotOrder) {
  struct Case {
    std::string keys;
    std::vector<int> slots;
    std::string shown;
  } cases[] = {
      {"+5\r+9\r+5\r", {5, 9, 5}, "5 9 5 "},
      {"+5\r+9\r+5\r-5\r", {0, 9}, "9 "},
      {"+5\r+9\r+5\r-5\r+7\r", {7, 9}, "7 9 "},
      {"+99\r+1\r+$A\r", {99, 1, 10}, "99 1 10 "},
      // Refused without a beep: out of range, not a number, too long.
      {"+0\r+100\r+x\r+\r+-1\r+5 \r", {}, ""},
      {"-3\r", {}, ""},
      // Other keys do nothing; a key line is asked for again.
      {"a5\r=+4\r", {4}, "4 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Config = MakeInitialBlock();
    EXPECT_EQ(RunEditor(kAreas + c.keys), 255);
    EXPECT_EQ(Slots(), SlotsOf(c.slots));
    EXPECT_EQ(ListRow(), Shown(c.shown));
    EXPECT_EQ(Config.AreaList.length, 20);
    EXPECT_EQ(con::BeepCount(), 0);
  }
}

TEST_F(AreaListScreenTest, AFullListTakesNoMore) {
  for (int i = 0; i < 20; ++i) Config.AreaList.chars[i] = static_cast<char>(i + 1);
  EXPECT_EQ(RunEditor(kAreas + "+50\r"), 255);
  std::vector<int> all;
  for (int i = 1; i <= 20; ++i) all.push_back(i);
  EXPECT_EQ(Slots(), all);
}

TEST_F(AreaListScreenTest, PromptAsksForTheAreaNumber) {
  EXPECT_EQ(RunEditor(kAreas + "+4"), 255);
  EXPECT_EQ(TextAt(27, 23, 20), " Area # : 4         ");
}

TEST_F(AreaListScreenTest, EscBlanksRowsEighteenToTwentyThree) {
  EXPECT_EQ(RunEditor(kAreas + "+3\r\x1b"), 255);
  EXPECT_TRUE(AllBackground(15, 18, 19, 21, 0));
  EXPECT_TRUE(AllBackground(61, 18, 65, 21, 0));
  // The menu's information box is drawn over rows 18 to 20 again.
  EXPECT_EQ(TextAt(25, 19, 32), "Alter - ADD/DELETE Areas to scan");
  EXPECT_TRUE(AllBackground(15, 21, 65, 21, 0));
  EXPECT_TRUE(AllBackground(27, 23, 46, 23, 0));
  EXPECT_EQ(TextAt(27, 23, 20), std::string(20, ' '));
  EXPECT_EQ(Slots(), SlotsOf({3}));
}

}  // namespace
}  // namespace config
