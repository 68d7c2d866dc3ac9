// SPDX-License-Identifier: MIT
#include "config/menu_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "config/editor_test_support.h"
#include "platform/terminal/console.h"

namespace config {
namespace {

using testing::TextAt;

constexpr MenuLabels kLabels = {"One", "Three", "Two"};
constexpr BarLook kLook{.count = 3,
                        .first_row = 2,
                        .plain_fg = 1,
                        .plain_bg = 7,
                        .lit_fg = 15,
                        .lit_bg = 1,
                        .fill_width = 6,
                        .fill_max = 2};

// Steps the bar once for each key, showing it after each, and returns the
// entry it ends on with the four cells that begin each of the three rows.
std::string Walk(const std::string& keys) {
  con::ResetForTest();
  con::SetWindow(1, 1, 80, 25);
  MenuBar bar(kLook, kLabels);
  for (char k : keys) {
    bar.Step(k);
    bar.Show();
  }
  return std::to_string(bar.selected()) + ":" + TextAt(1, 2, 8) + "|" + TextAt(1, 3, 8) + "|" +
         TextAt(1, 4, 8);
}

TEST(MenuBar, StepsWrapsAndCoversTheEntryLeftWithItsFill) {
  struct Case {
    std::string keys, end;
  } cases[] = {
      {"P", "2:  One   |  Three |        "},   {"PP", "3:  One   |  Three |  Two   "},
      {"PPP", "1:  One   |  Three |  Two   "}, {"H", "3:  One   |        |  Two   "},
      {"x", "1:  One   |        |        "},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.keys), c.end) << c.keys;
}

TEST(MenuBar, LightsTheSelectionWithItsFillAndCoversTheEntryLeftPlain) {
  Walk("PP");
  // "Two" lit with two blanks: cells 2 to 8 of row 4.
  EXPECT_EQ(con::CellAttr(8, 4), 0x1F);
  EXPECT_NE(con::CellAttr(9, 4), 0x1F);
  // "Three" was lit with one blank and is covered plain up to cell 9.
  EXPECT_EQ(con::CellAttr(9, 3), 0x71);
  EXPECT_EQ(con::CellAttr(2, 2), 0x71);
}

}  // namespace
}  // namespace config
