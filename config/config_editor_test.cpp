// SPDX-License-Identifier: MIT
#include "config/config_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/config_block.h"
#include "config/editor_test_support.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"

namespace config {
namespace {

using testing::AllAttr;
using testing::AllBackground;
using testing::Entry;
using testing::RunEditor;
using testing::TextAt;

using testing::kMainMenu;

// Screen row of main menu entry n.
int MenuRow(int n) { return kBoxTop + n; }

// The bar of entry n: white on blue from column 26, a blank, the label, a
// blank and the fill to 26 cells (27 for the 25-character label).
void ExpectBar(int n) {
  std::string label = kMainMenu[n - 1];
  int width = label.size() <= 24 ? 26 : static_cast<int>(label.size()) + 2;
  EXPECT_EQ(TextAt(26, MenuRow(n), width),
            " " + label + std::string(width - 1 - label.size(), ' '));
  EXPECT_TRUE(AllAttr(26, MenuRow(n), 25 + width, MenuRow(n), 0x1F)) << "bar of entry " << n;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { Config = MakeInitialBlock(); }
  void TearDown() override { Config = MakeInitialBlock(); }
};

// The title bar; the key help, black symbols and brown words on light
// grey; the menu box with the bar on entry 1 and the cursor parked on the
// box's corner; the information box with the current OutputPath at its
// column 10; black everywhere else.
TEST_F(EditorTest, DrawsTheFrameMenuAndInformationBox) {
  EXPECT_EQ(RunEditor(""), 255);
  testing::ExpectScreen("main_menu");
}

TEST_F(EditorTest, BarMovesAndWrapsWithArrowsAndCapitalPAndH) {
  struct Case {
    std::string keys;
    int selected;
  } cases[] = {
      {"H", 10},
      {"HP", 1},
      {"PPPPPPPPPP", 1},
      {"PPPPPPPPP", 10},
      {"PP", 3},
      {"PPH", 2},
      {"p", 1},
      {"h", 1},
      {"pPhx", 2},
      {"\x1b[B", 2},
      {"\x1b[B\x1b[B\x1b[A", 2},
      {"\x1b[A", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(RunEditor(c.keys), 255);
    ExpectBar(c.selected);
    // Every other entry is back in blue on light grey, over the whole bar width.
    for (int n = 1; n <= 10; ++n)
      if (n != c.selected) {
        EXPECT_TRUE(AllAttr(25, MenuRow(n), 53, MenuRow(n), 0x71)) << n;
      }
    EXPECT_EQ(con::CellAttr(25, 5), 0x77);
  }
}

TEST_F(EditorTest, InformationBoxFollowsTheBar) {
  struct Case {
    int entry;
    int column;
    std::string text;
  } cases[] = {
      {1, 10, "C:\\Opus"},
      {2, 10, "C:\\OPUS\\Misc\\Ismail"},
      {3, 10, "C:\\Opus\\Misc\\Nomail"},
      {4, 10, "C:\\opus\\Misc\\Sysmess"},
      {5, 10, "C:\\Opus\\USER"},
      {6, 10, "C:\\OPUS"},
      {7, 4, "VLIST.BBS Output format - 4"},
      {8, 10, "Modify user options"},
      {9, 5, "Change the output colours"},
      {10, 5, "Alter - ADD/DELETE Areas to scan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    RunEditor(std::string(static_cast<size_t>(c.entry - 1), 'P'));
    EXPECT_EQ(TextAt(21, 19, 39), std::string(static_cast<size_t>(c.column - 1), ' ') + c.text +
                                      std::string(40 - c.column - c.text.size(), ' '));
    EXPECT_TRUE(AllAttr(20, 18, 60, 20, 0x4F));
  }
}

TEST_F(EditorTest, PathEntriesKeepUpperCaseAndCutTheExtension) {
  struct Case {
    int entry;
    std::string typed;
    dos::Text<255> ConfigBlock::*field;
    std::string stored;
  } cases[] = {
      {1, "", &ConfigBlock::OutputPath, "C:\\OPUS"},
      {1, "x", &ConfigBlock::OutputPath, "C:\\OPUS"},
      {4, "z", &ConfigBlock::LinkFile, "C:\\OPUS\\MISC\\SYSMESS"},
      {2, "c:\\opus\\misc\\mail.bbs", &ConfigBlock::MailFile, "C:\\OPUS\\MISC\\MAIL"},
      {3, "d:\\No.BbS", &ConfigBlock::NoMailFile, "D:\\NO"},
      {5, "e:\\users", &ConfigBlock::UserFile, "E:\\USERS"},
      // Only a real ".BBS" extension is cut (the editor's decision).
      {6, "C:\\BBS", &ConfigBlock::SystemPath, "C:\\BBS"},
      {6, "bbs", &ConfigBlock::SystemPath, "BBS"},
      {6, "xbbs", &ConfigBlock::SystemPath, "XBBS"},
      {6, ".bbs", &ConfigBlock::SystemPath, ""},
      {6, "ab", &ConfigBlock::SystemPath, "AB"},
      // Backspace and Esc edit the line before it is taken.
      {1, "c:\\x\x08y", &ConfigBlock::OutputPath, "C:\\Y"},
      {1,
       "junk\x1b"
       "f:\\out",
       &ConfigBlock::OutputPath, "F:\\OUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Config = MakeInitialBlock();
    EXPECT_EQ(RunEditor(Entry(c.entry) + c.typed + "\r"), 255);
    EXPECT_EQ((Config.*c.field).Get(), c.stored);
    // The entry box is gone and the information box shows the new value.
    EXPECT_TRUE(AllBackground(4, 18, 19, 20, 0));
    EXPECT_EQ(TextAt(30, 19, static_cast<int>(c.stored.size())), c.stored);
    ExpectBar(c.entry);
  }
}

TEST_F(EditorTest, PathEntryBoxShowsThePromptAndTheTyping) {
  EXPECT_EQ(RunEditor(Entry(5) + "C:\\Q"), 255);
  EXPECT_TRUE(AllAttr(4, 18, 75, 20, 0x1F));
  std::string prompt = "Full pathname and filename to USER file - C:\\Q";
  EXPECT_EQ(TextAt(5, 19, static_cast<int>(prompt.size())), prompt);
  // The old value is not offered for editing.
  EXPECT_EQ(TextAt(5 + static_cast<int>(prompt.size()), 19, 5), "     ");
}

TEST_F(EditorTest, FormatPromptTakesOneToFourAndBeepsAtEverythingElse) {
  struct Case {
    std::string keys;
    int format;
    int beeps;
  } cases[] = {
      {"3", 3, 0},
      {"50a1", 1, 3},
      {"P2", 2, 1},
      // Esc beeps too and leaves the format as it was.
      {"\x1b", 4, 1},
      // An extended key beeps for its 0 and for its scan code.
      {"\x1b[A4", 4, 2},
      {"\x1b[A3", 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Config = MakeInitialBlock();
    EXPECT_EQ(RunEditor(Entry(7) + c.keys), 255);
    EXPECT_EQ(Config.OutputFormat, c.format);
    EXPECT_EQ(con::BeepCount(), c.beeps);
    // The menu is still open on entry 7, with the new format shown.
    ExpectBar(7);
    EXPECT_EQ(TextAt(24, 19, 27), "VLIST.BBS Output format - " + std::to_string(c.format));
  }
}

TEST_F(EditorTest, FormatPromptWaitsWithoutEchoing) {
  EXPECT_EQ(RunEditor(Entry(7) + "9"), 255);
  EXPECT_TRUE(AllAttr(20, 18, 60, 20, 0x4F));
  EXPECT_EQ(TextAt(21, 19, 39), std::string(9, ' ') + "New Format (1-4) : " + std::string(11, ' '));
  EXPECT_EQ(con::BeepCount(), 1);
}

TEST_F(EditorTest, ClosingPromptWaitsForEnterOrEsc) {
  EXPECT_EQ(RunEditor("\x1bxyP"), 255);
  EXPECT_TRUE(AllAttr(20, 18, 60, 21, 0x4F));
  EXPECT_EQ(TextAt(20, 19, 41), std::string(6, ' ') + "Press ENTER to Update EXE file" + "     ");
  EXPECT_EQ(TextAt(20, 20, 41), std::string(12, ' ') + "or ESC to exit" + std::string(15, ' '));
}

TEST_F(EditorTest, EscAtTheClosingPromptWritesNothingAndRestoresTheScreen) {
  testboard::TempDir dir;
  std::string here = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  testboard::ResetProcessState();
  con::SetTextAttr(0x1E);
  con::SetKeySourceForTest(Entry(1) + "c:\\new\r\x1b\x1b");
  RunConfigEditor();
  ASSERT_EQ(chdir(here.c_str()), 0);

  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(Config.OutputPath.Get(), "C:\\NEW");
  EXPECT_EQ(con::TextAttr(), 0x1E);
  EXPECT_TRUE(AllAttr(1, 1, 80, 25, 0x1E));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(con::ScreenRow(r), std::string(80, ' '));
  EXPECT_EQ(con::WindowLeft(), 1);
  EXPECT_EQ(con::WindowTop(), 1);
  EXPECT_EQ(con::WindowRight(), 80);
  EXPECT_EQ(con::WindowBottom(), 25);
}

TEST_F(EditorTest, BeepIsOneToneCountedOnce) {
  RunEditor("", [] {
    Beep();
    Beep();
  });
  EXPECT_EQ(con::BeepCount(), 2);
}

}  // namespace
}  // namespace config
