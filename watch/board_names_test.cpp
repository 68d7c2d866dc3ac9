// SPDX-License-Identifier: MIT
#include "watch/board_names.h"

#include <gtest/gtest.h>

namespace watch {
namespace {

TEST(BoardNames, LastCallerFilesInAnyCaseNameTheirLine) {
  const std::pair<const char*, char> lines[] = {
      {"LASTUSER.BBS", 'R'}, {"lastuser.bbs", 'R'}, {"LastUse1.Bbs", '1'},
      {"LASTUSE9.BBS", '9'}, {"lastusea.bbs", 'A'}, {"LASTUSEZ.BBS", 'Z'},
  };
  for (const auto& [name, line] : lines) EXPECT_EQ(LineOfLastCallerFile(name), line) << name;
  // G is read as the default line by the reporter, so LASTUSEG.BBS is no
  // line's file; nor is anything but a letter or digit in that place.
  const char* others[] = {
      "LASTUSEG.BBS",    "LASTUSE.BBS",   "LASTUSE12.BBS", "LASTUSE1.BAK", "LASTUSE-.BBS",
      "LASTUSE\x01.BBS", "XLASTUSE1.BBS", "LASTUSE1.BBS~", "LASTUSE1BBS",  ""};
  for (const char* name : others) EXPECT_FALSE(LineOfLastCallerFile(name)) << name;
}

TEST(BoardNames, LineWords) {
  EXPECT_EQ(LineFromWord("r"), 'R');
  EXPECT_EQ(LineFromWord("3"), '3');
  for (const char* bad : {"", "G", "g", "12", "-", " ", "\xe4"})
    EXPECT_FALSE(LineFromWord(bad)) << bad;
}

TEST(BoardNames, MessageAndAreaFiles) {
  for (const char* name : {"1.MSG", "2.msg", "9998.Msg"})
    EXPECT_TRUE(IsMessageFileName(name)) << name;
  // Files the indexer never reads change nothing.
  for (const char* name :
       {".MSG", "x.MSG", "0.MSG", "9999.MSG", "1.MSG.tmp", "1.MS", "Dir.BBS", "MSG"})
    EXPECT_FALSE(IsMessageFileName(name)) << name;
  for (const char* name : {"SYSTEM1.BBS", "system42.bbs", "System0A.Bbs"})
    EXPECT_TRUE(IsAreaFileName(name)) << name;
  for (const char* name : {"SYSTEM1.BAK", "USER.BBS", "XSYSTEM1.BBS"})
    EXPECT_FALSE(IsAreaFileName(name)) << name;
}

}  // namespace
}  // namespace watch
