// SPDX-License-Identifier: MIT
#include "watch/standin_request.h"

#include <gtest/gtest.h>

namespace watch {
namespace {

TEST(StandinRequest, RequestFileNamesArePerProgramCommandAndLine) {
  for (const char* name :
       {"GETVL3_1.REQ", "getvl3_r.req", "VL3U_1.REQ", "VL3C_R.REQ", "vl3__R.REQ"})
    EXPECT_TRUE(IsRequestFileName(name)) << name;
  for (const char* name : {"GETVL3_.REQ", "GETVL3_12.REQ", "VL3U1.REQ", "VL3U_1.BBS",
                           "LASTUSE1.BBS", "VL3UU_1.REQ", "XVL3U_1.REQ", ""})
    EXPECT_FALSE(IsRequestFileName(name)) << name;
}

TEST(StandinRequest, WhatEachRequestRuns) {
  const struct {
    const char* bytes;
    RequestPlan::Kind kind;
    char line;
    std::vector<std::string> args;
  } cases[] = {
      // The report's task as getvl3 takes it: none R, one word, the second of more.
      {"? 5 GETVL3\r\n", RequestPlan::kReport, 'R', {}},
      {"? 5 GETVL3 1\r\n", RequestPlan::kReport, '1', {}},
      {"? 5 GETVL3 x 2\r\n", RequestPlan::kReport, '2', {}},
      {"? 5 GETVL3 g\r\n", RequestPlan::kReport, 'R', {}},
      {"? 5 GETVL3 12\r\n", RequestPlan::kReport, '1', {}},
      {"? 60 VL3 getmail 3\r\n", RequestPlan::kReport, '3', {}},
      {"? 60 VL3 GETMAIL\r\n", RequestPlan::kReport, 'R', {}},
      {"? 60 VL3 UPDATE 1\r\n", RequestPlan::kVl3, '1', {"UPDATE", "1"}},
      {"? 60 VL3   update\t2  \r\n", RequestPlan::kVl3, '2', {"update", "2"}},
      {"? 600 VL3 COMPILE\r\n", RequestPlan::kVl3, '-', {"COMPILE"}},
      {"? 60 VL3\r\n", RequestPlan::kVl3, 'R', {}},  // the usage text
      {"? 60 VL3 install\r\n", RequestPlan::kRefused, 'R', {}},
      {"? 60 VL3 INSTALLBIOS\r\n", RequestPlan::kRefused, 'R', {}},
      {"? 5 GETVL3 Install\r\n", RequestPlan::kRefused, 'R', {}},
  };
  for (const auto& c : cases) {
    StandinRequest r;
    std::string why;
    ASSERT_EQ(ParseRequest(c.bytes, &r, &why), RequestState::kWaiting) << c.bytes << why;
    const RequestPlan plan = PlanFor(r);
    EXPECT_EQ(plan.kind, c.kind) << c.bytes;
    EXPECT_EQ(plan.line, c.line) << c.bytes;
    EXPECT_EQ(plan.args, c.args) << c.bytes;
    if (plan.kind == RequestPlan::kRefused) {
      EXPECT_NE(plan.refusal.find("on Linux"), std::string::npos);
    }
  }
  StandinRequest r;
  std::string why;
  ASSERT_EQ(ParseRequest("? 600 VL3 COMPILE\r\n", &r, &why), RequestState::kWaiting);
  EXPECT_EQ(r.wait_seconds, 600);
  EXPECT_EQ(r.program, StandinProgram::kVl3);
}

TEST(StandinRequest, AnsweredGivenUpAndForeignFilesAreNotRequests) {
  const struct {
    std::string bytes;
    RequestState state;
  } cases[] = {
      {"!000 00004\r\nDone", RequestState::kAnswered},
      {"X 5 GETVL3 1\r\n", RequestState::kAbandoned},
      {"", RequestState::kIncomplete},
      {"? 5 GETVL3 1", RequestState::kIncomplete},  // not written to its end
      {"? 5 COMMAND /C DEL *.*\r\n", RequestState::kUnreadable},
      {"? five GETVL3 1\r\n", RequestState::kUnreadable},
      {"? 99999999 GETVL3 1\r\n", RequestState::kUnreadable},
      {"? 5 GETVL3 \x1b[2J\r\n", RequestState::kUnreadable},
      {"? 5 GETVL3 " + std::string(65, 'A') + "\r\n", RequestState::kUnreadable},
      {"? 5 VL3 a b c d e f g h i\r\n", RequestState::kUnreadable},
      {"?\r\n", RequestState::kUnreadable},
  };
  for (const auto& c : cases) {
    StandinRequest r;
    std::string why;
    EXPECT_EQ(ParseRequest(c.bytes, &r, &why), c.state) << c.bytes;
  }
}

TEST(StandinRequest, TheAnswerAsTheDosScreenShowsIt) {
  // getvl3's own bytes (code page 437) pass; its progress line's erase
  // becomes blanks; an escape or byte 26 from a name never reaches DOS.
  EXPECT_EQ(DosScreenText("Jane Doe  Found\r\n\xB3 1\r\n", false), "Jane Doe  Found\r\n\xB3 1\r\n");
  EXPECT_EQ(DosScreenText("1 of 2\r\x1b[K2 of 2\r\n", false),
            "1 of 2\r" + std::string(79, ' ') + "\r2 of 2\r\n");
  EXPECT_EQ(DosScreenText("A\x1b[2JB\x1A", false), "A?[2JB?");
  // vl3's screen text: UTF-8 glyphs back to code page 437, LF to CR LF.
  EXPECT_EQ(DosScreenText("\u250C\u2500\u2510 VELLOTAR 3\u00DF\nok\n", true),
            "\xDA\xC4\xBF VELLOTAR 3\xE1\r\nok\r\n");
  EXPECT_EQ(DosScreenText("\xFF\xC3x\u2603\n", true), "??x?\r\n");
  EXPECT_EQ(DosScreenText(std::string(70000, 'a'), false).size(), kMaxAnswerText);

  EXPECT_EQ(AnswerBody(0, ""), "000 00000\r\n");
  EXPECT_EQ(AnswerBody(99, "Data Files Missing\r\n"), "099 00020\r\nData Files Missing\r\n");
  EXPECT_EQ(AnswerBody(256 + 7, "x"), "007 00001\r\nx");
}

}  // namespace
}  // namespace watch
