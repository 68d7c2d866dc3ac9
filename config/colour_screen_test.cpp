// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

const std::string kColours = Entry(9);

constexpr const char* kLabels[7] = {"Name Colour",  "Punctuation", "Area Nos",   "Message Nos",
                                    "Descriptions", "Headers",     "Actual Text"};

// Screen row of entry-list row n.
int Row(int n) { return 3 + n; }

// Each piece of the preview: screen column and row, text, attribute.
struct Piece {
  int column;
  int row;
  std::string text;
  uint8_t attr;
};

void ExpectPreview(const ConfigBlock& b) {
  auto a = [](uint8_t colour) { return static_cast<uint8_t>(colour - 128); };
  const Piece pieces[] = {
      {24, 5, "Name", a(b.HeaderColour)},
      {28, 5, " : ", a(b.PunctuationColour)},
      {31, 5, "Sample User", a(b.NameColour)},
      {24, 7, "Area ", a(b.HeaderColour)},
      {29, 7, "#1", a(b.AreaNoColour)},
      {31, 7, " - ", a(b.PunctuationColour)},
      {34, 7, "\"Sample DIR.BBS description\"", a(b.DescriptionColour)},
      {24, 8, "Message(s)", a(b.HeaderColour)},
      {34, 8, " - ", a(b.PunctuationColour)},
      {37, 8, "12", a(b.MessageNoColour)},
      {39, 8, ",", a(b.PunctuationColour)},
      {40, 8, "123", a(b.MessageNoColour)},
  };
  for (const auto& p : pieces) {
    SCOPED_TRACE(p.text);
    int end = p.column + static_cast<int>(p.text.size()) - 1;
    EXPECT_EQ(TextAt(p.column, p.row, static_cast<int>(p.text.size())), p.text);
    EXPECT_TRUE(AllAttr(p.column, p.row, end, p.row, p.attr));
  }
  EXPECT_EQ(TextAt(24, 6, 39), std::string(39, ' '));
  // The frame around the pieces is black.
  EXPECT_TRUE(AllBackground(23, 4, 63, 4, 0));
  EXPECT_TRUE(AllBackground(23, 9, 63, 9, 0));
  EXPECT_TRUE(AllBackground(23, 4, 23, 9, 0));
  EXPECT_TRUE(AllBackground(63, 4, 63, 9, 0));
  EXPECT_TRUE(AllBackground(42, 5, 62, 6, 0));
}

class ColourScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Config = MakeInitialBlock(); }
  void TearDown() override { Config = MakeInitialBlock(); }
};

// The palette (foreground codes with samples, background codes beside the
// first eight; the blue row on light grey, all others on blue), the
// legend, the entry list in white on cyan with the bar yellow on blue on
// its first row, the preview in the initial colours; the key help row
// blanked before the screen was drawn.
TEST_F(ColourScreenTest, DrawsPaletteLegendListAndPreview) {
  EXPECT_EQ(RunEditor(kColours), 255);
  testing::ExpectScreen("colours");
}

TEST_F(ColourScreenTest, BarsAreFourteenCellsAndWrap) {
  struct Case {
    std::string keys;
    int selected;
  } cases[] = {{"P", 2}, {"H", 7}, {"HP", 1}, {"PPPPPPP", 1}, {"PPPP", 5}, {"PPPPPH", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(RunEditor(kColours + c.keys), 255);
    std::string label = kLabels[c.selected - 1];
    EXPECT_EQ(TextAt(4, Row(c.selected), 14), " " + label + std::string(13 - label.size(), ' '));
    EXPECT_TRUE(AllAttr(4, Row(c.selected), 17, Row(c.selected), 0x1E));
    for (int n = 1; n <= 7; ++n)
      if (n != c.selected) {
        EXPECT_TRUE(AllAttr(3, Row(n), 18, Row(n), 0x3F)) << n;
      }
  }
}

TEST_F(ColourScreenTest, ColourEntryAcceptsDecimalAndHexInRange) {
  struct Case {
    std::string keys;
    uint8_t ConfigBlock::*field;
    int value;
    int beeps;
  } cases[] = {
      {"\r203\r", &ConfigBlock::NameColour, 203, 0},
      {"\r$CB\r", &ConfigBlock::NameColour, 203, 0},
      {"\r$cb\r", &ConfigBlock::NameColour, 203, 0},
      {"\r128\r", &ConfigBlock::NameColour, 128, 0},
      {"\r 255\r", &ConfigBlock::NameColour, 255, 0},
      {"\r127\r256\r12a\r\r203\r", &ConfigBlock::NameColour, 203, 4},
      {"\r-200\r$7F\r$100\r$80\r", &ConfigBlock::NameColour, 128, 3},
      {"\r99\x1b"
       "140\r",
       &ConfigBlock::NameColour, 140, 0},
      {"P\r200\r", &ConfigBlock::PunctuationColour, 200, 0},
      {"PP\r201\r", &ConfigBlock::AreaNoColour, 201, 0},
      {"PPP\r202\r", &ConfigBlock::MessageNoColour, 202, 0},
      {"PPPP\r204\r", &ConfigBlock::DescriptionColour, 204, 0},
      {"PPPPP\r205\r", &ConfigBlock::HeaderColour, 205, 0},
      {"H\r206\r", &ConfigBlock::TextColour, 206, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Config = MakeInitialBlock();
    EXPECT_EQ(RunEditor(kColours + c.keys), 255);
    EXPECT_EQ(Config.*c.field, c.value);
    EXPECT_EQ(con::BeepCount(), c.beeps);
    // The preview is drawn again at once in the new colours.
    ExpectPreview(Config);
  }
}

TEST_F(ColourScreenTest, NameColour203ShowsLightCyanOnRed) {
  EXPECT_EQ(RunEditor(kColours + "\r203\r"), 255);
  EXPECT_TRUE(AllAttr(31, 5, 41, 5, 0x4B));
  // Help and input line stay on the screen after the entry.
  EXPECT_EQ(TextAt(6, 17, 41), "To calculate any colour Add the Colour of");
  EXPECT_TRUE(AllBackground(5, 16, 48, 21, 4));
  EXPECT_TRUE(AllBackground(15, 23, 36, 23, 7));
}

TEST_F(ColourScreenTest, ColourEntryHelpAndPrompt) {
  EXPECT_EQ(RunEditor(kColours + "\r20"), 255);
  EXPECT_TRUE(AllBackground(5, 16, 48, 21, 4));
  EXPECT_EQ(TextAt(6, 17, 41), "To calculate any colour Add the Colour of");
  EXPECT_TRUE(AllAttr(6, 17, 46, 17, 0x4E));
  EXPECT_EQ(TextAt(6, 18, 41), "the background desired  to the foreground");
  EXPECT_TRUE(AllAttr(6, 18, 46, 18, 0x4E));
  EXPECT_EQ(TextAt(6, 19, 39), "eg. Cyan Lettering on a Red background ");
  EXPECT_TRUE(AllAttr(6, 19, 44, 19, 0x4B));
  EXPECT_EQ(TextAt(6, 20, 42), std::string(42, ' '));

  EXPECT_EQ(TextAt(15, 23, 22), " Colour - 20          ");
  EXPECT_TRUE(AllAttr(16, 23, 27, 23, 0x71));
  EXPECT_TRUE(AllBackground(15, 23, 36, 23, 7));
  EXPECT_EQ(con::BeepCount(), 0);

  // After an invalid entry the prompt is written again in black.
  EXPECT_EQ(RunEditor(kColours + "\r12a\r"), 255);
  EXPECT_EQ(TextAt(15, 23, 22), " Colour - " + std::string(12, ' '));
  EXPECT_TRUE(AllAttr(16, 23, 24, 23, 0x70));
  EXPECT_EQ(con::BeepCount(), 1);
}

TEST_F(ColourScreenTest, EscShowsTheWholeMenuAgainWithoutKeyHelp) {
  EXPECT_EQ(RunEditor(kColours + "\r203\r\x1b"), 255);
  EXPECT_EQ(Config.NameColour, 203);
  for (int n = 1; n <= 10; ++n)
    if (n != 9) {
      const char* entry = testing::kMainMenu[n - 1];
      EXPECT_EQ(TextAt(27, 5 + n, static_cast<int>(strlen(entry))), entry);
    }
  EXPECT_EQ(TextAt(26, 14, 26), " Select Colours           ");
  // Palette, help and input line are gone; the key help row stays blank.
  EXPECT_TRUE(AllBackground(68, 6, 80, 23, 0));
  EXPECT_TRUE(AllBackground(5, 21, 48, 21, 0));
  EXPECT_TRUE(AllBackground(15, 23, 36, 23, 0));
  EXPECT_EQ(con::ScreenRow(25), std::string(80, ' '));
  EXPECT_TRUE(AllBackground(1, 25, 80, 25, 0));
}

}  // namespace
}  // namespace config
