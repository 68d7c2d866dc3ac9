#include "shell/shell.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/runtime.h"

namespace {

TEST(CommandWord, IsCutToEightThenUpperCased) {
  const std::pair<const char*, const char*> cases[] = {
      {"install", "INSTALL"},   {"Install", "INSTALL"},   {"installb", "INSTALLB"},
      {"INSTALLBIOS", "INSTALLB"}, {"COMPILE12", "COMPILE1"}, {"GETMAILS", "GETMAILS"},
      {"", ""},                 {"upd\xe4te", "UPD\xe4TE"},
  };
  for (const auto& [arg, word] : cases) EXPECT_EQ(shell::CommandWord(arg), word) << arg;
}

TEST(Abort, StartsTheMessageAtColumnOneOfTheNextRowAndEndsWithZero) {
  con::ResetForTest();
  rt::ResetForTest();
  con::MoveCursor(30, 5);
  try {
    shell::Abort("User-File is Missing");
    FAIL() << "Abort returned";
  } catch (const rt::ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_EQ(con::ScreenRow(6).substr(0, 20), "User-File is Missing");
  EXPECT_EQ(con::ScreenRow(7).substr(0, 19), "VELLOTAR 3\xE1 ABORTED");
  EXPECT_EQ(con::ScreenCursorRow(), 8);
  EXPECT_EQ(con::ScreenCursorColumn(), 1);
  EXPECT_EQ(shell::AbortMessage, "User-File is Missing");
  shell::AbortMessage.clear();
  rt::ResetForTest();
  con::ResetForTest();
}

}  // namespace
