// SPDX-License-Identifier: MIT
// One mail from message to caller: COMPILE indexes it, GETVL3 lists it
// for its addressee on line, UPDATE adds new mail and drops what the
// caller has read.
#include <gtest/gtest.h>

#include "tests/testlib/board.h"

namespace {

using testboard::Board;
using testboard::Visible;

class MailChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.SetUsers({{"Sysop", 0x0A}, {"Jane Doe", 0x04}, {"Fred Bloggs", 0x04}});
    board_.AddArea(1, "MSG/GENERAL");
    board_.AddArea(2, "MSG/ECHO");
    board_.WriteFile("OPUS/MISC/Ismail.BBS", "MAIL\r\n");
    board_.WriteFile("OPUS/MISC/Nomail.BBS", "NOMAIL\r\n");
    To("MSG/GENERAL", 1, "Jane Doe");
    To("MSG/GENERAL", 2, "Fred Bloggs");
    To("MSG/GENERAL", 4, "Jane Doe");
    To("MSG/ECHO", 1, "Jane Doe");
    // Settings: format 1 without the pause, so the list is easy to read;
    // UPDATE re-examines the last caller's mail.
    testboard::PatchBlock(getvl3_, ".getvl3cfg", 0xA4, std::string("\0", 1));
    testboard::PatchBlock(getvl3_, ".getvl3cfg", 0xA7, "\x01");
    testboard::PatchBlock(vl3_, ".vl3cfg", 0x706, "\x01");
    // No link line after the list.
    testboard::PatchBlock(getvl3_, ".getvl3cfg", 0x7B, std::string("\0", 1));
    testboard::PatchBlock(vl3_, ".vl3cfg", 0x400, std::string("\0", 1));
  }
  void To(const char* dir, int number, const char* name, uint16_t attribute = 0) {
    board_.AddMessage(dir, number, testboard::MessageTo(name, attribute));
  }
  int Run(const std::string& program, const std::vector<std::string>& args) {
    auto r = testboard::RunProgram(program, args, board_.Host("OPUS"), {},
                                   {{"VL3_DRIVE_C", board_.root()}});
    return r.exit_code;
  }
  std::string ListFor(const char* caller) {
    board_.SetLastUser('R', caller);
    EXPECT_EQ(Run(getvl3_, {}), 0);
    return Visible(board_.ReadFile("OPUS/Vlist.bbs"));
  }

  Board board_;
  std::string vl3_ = testboard::CopyProgram("vl3", board_.root());
  std::string getvl3_ = testboard::CopyProgram("getvl3", board_.root());
};

TEST_F(MailChainTest, CompiledMailReachesItsAddresseeOnly) {
  // Received attribute not examined: every number is stored marked.
  testboard::PatchBlock(vl3_, ".vl3cfg", 0x701, std::string("\0", 1));
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  EXPECT_EQ(ListFor("Jane Doe"), "MAIL\r\n\r\n\r\n   Area #1 - r1,r4\r\n   Area #2 - r1");
  EXPECT_EQ(ListFor("Fred Bloggs"), "MAIL\r\n\r\n\r\n   Area #1 - r2");
  EXPECT_EQ(ListFor("Sysop"), "NOMAIL\r\n");
  EXPECT_EQ(ListFor("jane doe"), "NOMAIL\r\n");  // names match byte for byte
}

TEST_F(MailChainTest, UpdateAddsNewMailAndDropsWhatTheCallerHasRead) {
  // As shipped the received attribute is examined: numbers are stored
  // plain and a read message can be dropped.
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  EXPECT_EQ(ListFor("Jane Doe"), "MAIL\r\n\r\n\r\n   Area #1 - 1,4\r\n   Area #2 - 1");

  // Jane reads message 4 of area 1; a new message for her arrives.
  To("MSG/GENERAL", 4, "Jane Doe", 0x04);
  To("MSG/GENERAL", 5, "Jane Doe");
  board_.SetLastUser('R', "Jane Doe");
  ASSERT_EQ(Run(vl3_, {"UPDATE"}), 0);
  EXPECT_EQ(ListFor("Jane Doe"), "MAIL\r\n\r\n\r\n   Area #1 - 1,5\r\n   Area #2 - 1");
  // Fred's mail is untouched by Jane's refresh.
  EXPECT_EQ(ListFor("Fred Bloggs"), "MAIL\r\n\r\n\r\n   Area #1 - 2");
}

TEST_F(MailChainTest, GetmailInVl3AndGetvl3WriteTheSameList) {
  ASSERT_EQ(Run(vl3_, {"COMPILE"}), 0);
  // Give VL3 the companion's settings for the report.
  testboard::PatchBlock(vl3_, ".vl3cfg", 0x700, std::string("\0", 1));
  testboard::PatchBlock(vl3_, ".vl3cfg", 0x70A, "\x01");
  board_.SetLastUser('2', "Jane Doe");
  ASSERT_EQ(Run(getvl3_, {"2"}), 0);
  std::string from_getvl3 = board_.ReadFile("OPUS/Vlist2.bbs");
  board_.Remove("OPUS/Vlist2.bbs");
  ASSERT_EQ(Run(vl3_, {"GETMAIL", "2"}), 0);
  EXPECT_EQ(board_.ReadFile("OPUS/Vlist2.bbs"), from_getvl3);
  EXPECT_NE(Visible(from_getvl3).find("   Area #1 - 1,4"), std::string::npos) << from_getvl3;
  EXPECT_FALSE(board_.Exists("OPUS/Vlist.bbs"));
}

}  // namespace
