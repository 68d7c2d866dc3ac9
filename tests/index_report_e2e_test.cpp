// SPDX-License-Identifier: MIT
// vl3show --index as a sysop runs it in the board's directory, beside the
// board's own vl3: the index as a table, and for a name every message on
// the board to it, with why the caller's list leaves it out.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testlib/board.h"

namespace {

using testboard::BuiltProgram;
using testboard::MessageTo;

class IndexReportE2E : public ::testing::Test {
 protected:
  testboard::Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.Host("OPUS"));

  testboard::RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    return testboard::RunProgramWithin(60, program, args, board.Host("OPUS"), {},
                                       {{"VL3_DRIVE_C", board.root()}});
  }
  testboard::RunResult Show(const std::vector<std::string>& args) {
    return Run(BuiltProgram("vl3show"), args);
  }
};

// The rows of a report: the text after the column of the message number,
// by "area number".
std::map<std::string, std::string> Rows(const std::string& report) {
  std::map<std::string, std::string> rows;
  std::istringstream in(report);
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Area   Msg", 0) == 0) {
      table = true;
      continue;
    }
    if (!table || line.size() < 12 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(0, 10));
    std::string area, number;
    fields >> area >> number;
    rows[area + " " + number] = line.substr(12);
  }
  return rows;
}

size_t Columns(const std::string& utf8_line) {
  size_t n = 0;
  for (unsigned char c : utf8_line) n += (c & 0xC0) != 0x80;
  return n;
}

TEST_F(IndexReportE2E, EachReasonOnceWithTheSendersMadeSafe) {
  board.SetUsers({{"Ann Lee", 10}, {"Ann Lee", 100}});
  board.AddArea(1, "A1");
  board.AddArea(2, "A2", 50);
  board.AddArea(3, "A3");
  board.AddArea(4, "A4", 0xFF);
  testboard::Message hostile = MessageTo("Ann Lee");
  hostile.from = "\x1b[31mEvil\x07";
  hostile.subject = "Caf\x82 tonight";
  board.AddMessage("A1", 2, hostile);
  board.AddMessage("A1", 3, MessageTo("Ann Lee", 0x04));
  board.AddMessage("A1", 4, MessageTo("All-Users"));
  board.AddMessage("A1", 5, MessageTo("Nobody"));
  board.AddMessage("A1", 10000, MessageTo("Ann Lee"));
  board.AddMessage("A2", 2, MessageTo("Ann Lee"));
  board.AddMessage("A3", 2, MessageTo("Ann Lee"));
  board.AddMessage("A4", 2, MessageTo("Ann Lee"));
  const auto conf = testboard::RunProgram(
      BuiltProgram("vl3conf"),
      {vl3, "CheckPrivilege=yes", "EnableToAll=yes", "ExcludeAreas=yes", "AreaList=3"}, "");
  ASSERT_EQ(conf.exit_code, 0) << conf.err;
  ASSERT_EQ(Run("./vl3", {"COMPILE"}).exit_code, 0);
  board.AddMessage("A1", 6, MessageTo("Ann Lee"));

  const auto ann = Show({"--index", "Ann Lee"});
  ASSERT_EQ(ann.exit_code, 0) << ann.err;
  EXPECT_EQ(ann.err, "");
  const std::map<std::string, std::string> want = {
      {"1 2", "^[[31mEvil^G     Café tonight      listed"},
      {"1 3", "Sysop            Hello             received"},
      {"1 4", "Sysop            Hello             listed"},
      {"1 6", "Sysop            Hello             written after the last index run"},
      {"1 10000", "Sysop            Hello             number past 9,998"},
      {"2 2", "Sysop            Hello             another user of same name first"},
      {"3 2", "Sysop            Hello             area not selected"},
      {"4 2", "Sysop            Hello             area above the user's level"},
  };
  EXPECT_EQ(Rows(ann.out), want) << ann.out;
  EXPECT_NE(ann.out.find("\n   1     4* Sysop"), std::string::npos) << "All-Users mail is marked";
  EXPECT_NE(ann.out.find("Users of that name: #1, #2;"), std::string::npos) << ann.out;
  EXPECT_NE(ann.out.find("The caller's list: the mail record of user #1, 2 messages."),
            std::string::npos)
      << ann.out;

  const auto nobody = Show({"--index", "Nobody"});
  ASSERT_EQ(nobody.exit_code, 0) << nobody.err;
  EXPECT_EQ(Rows(nobody.out),
            (std::map<std::string, std::string>{{"1 4",
                                                 "Sysop            Hello             "
                                                 "name not in the user file"},
                                                {"1 5",
                                                 "Sysop            Hello             "
                                                 "name not in the user file"}}))
      << nobody.out;

  const auto table = Show({"--index"});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.out,
            "The index: 4 areas, 2 records of users with mail\n"
            "\n"
            " User  Name                           Msgs  Areas and messages\n"
            "    1  Ann Lee                           2  #1: 2,4\n"
            "    2  Ann Lee                           2  #1: 4  #2: 2\n");

  for (const std::string& out : {ann.out, nobody.out, table.out}) {
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no escape sequence off a terminal";
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) EXPECT_LE(Columns(line), 79u) << line;
  }
}

// The caller's question as the issue put it: her mail went to names a
// sender typed otherwise.  Each comes with why it was not taken; mail to
// another user or to everyone is no near miss.
TEST_F(IndexReportE2E, NearMissesOfTheNameSayWhyTheyWereNotTaken) {
  board.SetUsers({{"Jane Doe", 10}, {"Jon Smith", 10}});
  board.AddArea(1, "A1");
  board.AddArea(7, "A7");
  board.AddMessage("A1", 1, MessageTo("jane doe"));
  board.AddMessage("A1", 2, MessageTo("Jane Do"));
  board.AddMessage("A1", 3, MessageTo("Jane Doe."));
  board.AddMessage("A1", 4, MessageTo(" Jane Doe"));
  board.AddMessage("A1", 5, MessageTo("Jon Smith"));
  board.AddMessage("A1", 6, MessageTo("All-Users"));
  board.AddMessage("A7", 12, MessageTo("Jane Doe\x1b[K"));
  board.AddMessage("A7", 13, MessageTo("Jane Doe"));
  ASSERT_EQ(Run("./vl3", {"COMPILE"}).exit_code, 0);

  const auto jane = Show({"--index", "Jane Doe"});
  ASSERT_EQ(jane.exit_code, 0) << jane.err;
  EXPECT_EQ(jane.err, "");
  const std::string want =
      "Near misses: mail to a name like that one, which reaches no user\n"
      "Area   Msg  Addressee as written                    Why it was not taken\n"
      "   1     1  \"jane doe\"                              differs in letter case\n"
      "   1     2  \"Jane Do\"                               name cut short by 1 letter\n"
      "   1     3  \"Jane Doe.\"                             punctuation at the end\n"
      "   1     4  \" Jane Doe\"                             blanks at the ends\n"
      "   7    12  \"Jane Doe^[[K\"                          name extended by 3 letters\n";
  EXPECT_NE(jane.out.find("\n\n" + want), std::string::npos) << jane.out;
  EXPECT_EQ(Rows(jane.out).count("7 13"), 1u) << "her own mail is in the first table";
  EXPECT_EQ(jane.out.find('\x1b'), std::string::npos);
  std::istringstream in(jane.out);
  for (std::string line; std::getline(in, line);) EXPECT_LE(Columns(line), 79u) << line;

  // Jon Smith's own mail is his: no near miss of anyone.
  const auto jon = Show({"--index", "Jon Smith"});
  ASSERT_EQ(jon.exit_code, 0) << jon.err;
  EXPECT_NE(jon.out.find("\nNo message is addressed to a near miss of that name.\n"),
            std::string::npos)
      << jon.out;
}

TEST_F(IndexReportE2E, SaysWhatStandsInItsWay) {
  board.SetUsers({{"Ann Lee", 10}});
  board.AddArea(1, "A1");
  // No index yet: the report says so and still lists the board's mail.
  const auto fresh = Show({"--index", "Ann Lee"});
  EXPECT_EQ(fresh.exit_code, 0) << fresh.err;
  EXPECT_NE(fresh.out.find("No index yet"), std::string::npos) << fresh.out;
  EXPECT_EQ(Show({"--index"}).out,
            "No index yet (VL3_USER.BBS or VL3_Data.BBS missing): run vl3 COMPILE.\n");

  // The caller's list comes from getvl3: one that reads another index is
  // named.
  const std::string getvl3 = testboard::CopyProgram("getvl3", board.Host("OPUS"));
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0, testboard::BlockText("C:\\ELSE"));
  EXPECT_EQ(Show({"--index"}).err,
            "vl3show: warning: getvl3 reads the index in C:\\ELSE, vl3 writes it in C:\\Opus\n");

  board.Remove("OPUS/USER.BBS");
  const auto no_users = Show({"--index", "Ann Lee"});
  EXPECT_NE(no_users.exit_code, 0);
  EXPECT_EQ(no_users.out, "");
  EXPECT_NE(no_users.err.find("vl3show: cannot open C:\\Opus\\USER.BBS"), std::string::npos)
      << no_users.err;

  board.Remove("OPUS/vl3");
  const auto no_vl3 = Show({"--index"});
  EXPECT_EQ(no_vl3.exit_code, 2);
  EXPECT_NE(no_vl3.err.find("--index runs in the board's directory, beside its vl3"),
            std::string::npos)
      << no_vl3.err;
}

}  // namespace
