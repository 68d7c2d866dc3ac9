// SPDX-License-Identifier: MIT
#include "tools/index_report.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/config_block.h"
#include "indexer/board_fixture_for_test.h"
#include "indexer/indexer.h"

namespace {

using indexer_test::BoardTest;
using indexer_test::To;
using tools::Listing;

class IndexReportTest : public BoardTest {
 protected:
  // Two users named Ann Lee (levels 12 and 102) and Cy.  Area 1 is open to
  // all, area 2 needs level 52, area 3 is excluded, area 4 needs a level
  // nobody has, area 5 holds 51 messages to Cy.
  void SetUp() override {
    board.SetUsers({{"Ann Lee", 10}, {"Ann Lee", 100}, {"Cy", 10}});
    board.AddArea(1, "A1");
    board.AddArea(2, "A2", 50);
    board.AddArea(3, "A3");
    board.AddArea(4, "A4", 0xFF);
    board.AddArea(5, "A5");
    board.AddMessage("A1", 2, To("Ann Lee"));
    board.AddMessage("A1", 3, To("Ann Lee", 0x04));
    board.AddMessage("A1", 4, To("All-Users"));
    board.AddMessage("A1", 6, To("ann lee"));
    board.AddMessage("A1", 7, To("Nobody"));
    board.AddMessage("A1", 10000, To("Ann Lee"));
    board.AddMessage("A2", 2, To("Ann Lee"));
    board.AddMessage("A3", 2, To("Ann Lee"));
    board.AddMessage("A4", 2, To("Ann Lee"));
    for (int n = 1; n <= 51; ++n) board.AddMessage("A5", n, To("Cy"));
    config::Config.CheckPrivilege = 1;
    config::Config.EnableToAll = 1;
    config::Config.ExcludeAreas = 1;
    config::Config.AreaList.chars[0] = 3;
  }

  // (area, number) -> what the caller's list does with it.
  static std::map<std::pair<int, std::string>, Listing> Listings(const tools::NameReport& r) {
    std::map<std::pair<int, std::string>, Listing> out;
    for (const tools::NamedMessage& m : r.messages) out[{m.area, m.number}] = m.listing;
    return out;
  }
};

TEST_F(IndexReportTest, EachMessageToTheNameIsListedOrSaysWhyNot) {
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  // Since the index run: one above the area's mark, one below it (the
  // area renumbered).
  board.AddMessage("A1", 8, To("Ann Lee"));
  board.AddMessage("A1", 1, To("Ann Lee"));

  const std::string start = dos::GetCurrentDir();
  const tools::NameReport ann = tools::ExamineName("Ann Lee");
  EXPECT_EQ(dos::GetCurrentDir(), start) << "the walk goes back where it started";
  EXPECT_EQ(ann.users, (std::vector<int>{1, 2}));
  EXPECT_EQ(ann.index, tools::IndexState::kFound);
  EXPECT_EQ(ann.listed_user, 1);
  const std::map<std::pair<int, std::string>, Listing> want = {
      {{1, "1"}, Listing::kNotIndexed},    {{1, "2"}, Listing::kListed},
      {{1, "3"}, Listing::kReceived},      {{1, "4"}, Listing::kListed},
      {{1, "8"}, Listing::kAfterIndexRun}, {{1, "10000"}, Listing::kNumberPast},
      {{2, "2"}, Listing::kSameNameFirst}, {{3, "2"}, Listing::kAreaNotSelected},
      {{4, "2"}, Listing::kAboveLevel},
  };
  EXPECT_EQ(Listings(ann), want);
  ASSERT_EQ(ann.messages.size(), want.size()) << "the rows come by area, then number";
  EXPECT_EQ(ann.messages[3].number, "4");
  EXPECT_TRUE(ann.messages[3].all_users);

  // A name nobody has: its own mail and the All-Users mail alike.
  const tools::NameReport nobody = tools::ExamineName("Nobody");
  EXPECT_EQ(Listings(nobody),
            (std::map<std::pair<int, std::string>, Listing>{{{1, "4"}, Listing::kNoSuchUser},
                                                            {{1, "7"}, Listing::kNoSuchUser}}));

  // Cy's record keeps the first 49 of 52 (the All-Users message first)
  // and the last.
  const std::map<std::pair<int, std::string>, Listing> cy = Listings(tools::ExamineName("Cy"));
  ASSERT_EQ(cy.size(), 52u);
  for (const auto& [at, listing] : cy) {
    const bool lost =
        at == std::pair<int, std::string>{5, "49"} || at == std::pair<int, std::string>{5, "50"};
    EXPECT_EQ(listing, lost ? Listing::kListFull : Listing::kListed) << at.second;
  }
}

TEST_F(IndexReportTest, WithoutEnableToAllAllUsersMailIsLeftOutAndCounted) {
  config::Config.EnableToAll = 0;
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  const tools::NameReport ann = tools::ExamineName("Ann Lee");
  EXPECT_EQ(Listings(ann).count({1, "4"}), 0u);
  const std::string text = tools::FormatNameReport(ann);
  EXPECT_NE(text.find("1 message to All-Users left out: EnableToAll is off."), std::string::npos)
      << text;
}

TEST_F(IndexReportTest, MarkedNumbersShowAsTheMailListShowsThem) {
  config::Config.CheckRcvdMail = 0;
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  const tools::NameReport ann = tools::ExamineName("Ann Lee");
  EXPECT_EQ(Listings(ann).at({1, "3"}), Listing::kListed) << "Recd is not looked at";
  const std::string text = tools::FormatNameReport(ann);
  EXPECT_NE(text.find("Hello             listed as r3\n"), std::string::npos) << text;

  const tools::IndexTable table = tools::ReadIndexTable();
  EXPECT_EQ(table.areas, 5);
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0].name, "Ann Lee");
  EXPECT_EQ(tools::AreasAndNumbers(table.rows[0].entries), "#1: r2,r3,4");
  EXPECT_EQ(tools::AreasAndNumbers(table.rows[1].entries), "#1: 4  #2: r2");
  const std::string shown = tools::FormatIndexTable(table);
  EXPECT_NE(shown.find("\n    1  Ann Lee                           3  #1: r2,r3,4\n"),
            std::string::npos)
      << shown;
}

class NearMissTest : public BoardTest {
 protected:
  void SetUp() override {
    board.SetUsers({{"Jane Doe", 10}, {"Jon Smith", 10}, {"Jane Dot", 10}, {"Jane Doe Jr", 10}});
    board.AddArea(1, "A1");
    board.AddArea(2, "A2");
    const std::pair<int, const char*> to[] = {
        {1, "jane doe"},  {2, " Jane Doe"}, {3, "Jane  Doe"},    {4, "Jane Doe."},
        {5, "Jane Do"},   {6, "Jane Does"}, {7, "Jon Smith"},    {8, "John Roe"},
        {9, "All-Users"}, {10, "Jane Doe"}, {11, "jane doe jr"}, {12, "Jane Doe\x01"},
    };
    for (const auto& [number, name] : to) board.AddMessage("A1", number, To(name));
    board.AddMessage("A2", 1, To("JANE DOE"));
    config::Config.EnableToAll = 1;
  }
};

TEST_F(NearMissTest, ListsNearMissesThatReachNoOneElse) {
  ASSERT_EQ(Run(indexer::RunCompile), -1);
  const tools::NameReport jane = tools::ExamineName("Jane Doe");
  std::map<std::pair<int, std::string>, std::string> got;
  for (const tools::NearMissMessage& m : jane.near_misses)
    got[{m.area, m.number}] = tools::NearMissText(m.why) + (m.as_near_another ? " =" : "");
  // 7 is Jon Smith's, 8 too far, 9 everyone's, 10 Jane's own; 11 is
  // nearer to Jane Doe Jr; 5 is as near to Jane Dot.
  const std::map<std::pair<int, std::string>, std::string> want = {
      {{1, "1"}, "differs in letter case"},
      {{1, "2"}, "blanks at the ends"},
      {{1, "3"}, "blanks inside"},
      {{1, "4"}, "punctuation at the end"},
      {{1, "5"}, "name cut short by 1 letter ="},
      {{1, "6"}, "name extended by 1 letter"},
      {{1, "12"}, "name extended by 1 letter"},
      {{2, "1"}, "differs in letter case"},
  };
  EXPECT_EQ(got, want);
  ASSERT_EQ(jane.near_misses.size(), want.size());
  EXPECT_EQ(jane.near_misses[6].number, "12") << "by area, then number";
  EXPECT_EQ(jane.near_misses[6].addressee, "Jane Doe\x01");
  ASSERT_EQ(jane.messages.size(), 2u) << "All-Users and her own";

  const std::string text = tools::FormatNameReport(jane);
  EXPECT_NE(
      text.find("\n   1     2  \" Jane Doe\"" + std::string(29, ' ') + "blanks at the ends\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\n   1     5= \"Jane Do\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Jane Doe^A\""), std::string::npos) << text;
  EXPECT_NE(text.find("\n= another user's name is as near"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x01'), std::string::npos);

  // A name nobody has still has its near misses; the users' own mail is
  // theirs.
  const tools::NameReport nobody = tools::ExamineName("jon smith");
  EXPECT_TRUE(nobody.near_misses.empty());
  const std::string none = tools::FormatNameReport(nobody);
  EXPECT_NE(none.find("No message is addressed to a near miss of that name.\n"), std::string::npos)
      << none;
  const tools::NameReport john = tools::ExamineName("John Roe.");
  ASSERT_EQ(john.near_misses.size(), 1u);
  EXPECT_EQ(john.near_misses[0].why.kind, tools::NearMiss::kPunctuationAtEnd);
}

TEST(FormatNameReport, NearMissRowsStayWithin79Columns) {
  tools::NameReport report;
  report.name = std::string(36, 'x');
  tools::NearMissMessage m;
  m.area = 99;
  m.number = "123456";
  for (const tools::Nearness why : {tools::Nearness{tools::NearMiss::kExtended, 3},
                                    tools::Nearness{tools::NearMiss::kCutShort, 3}}) {
    m.why = why;
    for (const std::string& addressee :
         {std::string(36, '\x01'), std::string(36, 'X'), std::string(33, 'x') + "\x1b\x1b\x1b",
          std::string(34, 'x') + "\x82\x1b"}) {
      m.addressee = addressee;
      report.near_misses.push_back(m);
    }
  }
  const std::string text = tools::FormatNameReport(report);
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    size_t columns = 0;
    for (size_t k = at; k < end; ++k)
      columns += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
    EXPECT_LE(columns, 79u) << text.substr(at, end - at);
    if (text.compare(at, 9, "  99 1234") == 0 && text.find("cut short", at) < end) {
      EXPECT_EQ(columns, 79u) << "the widest row fills the line";
    }
  }
  EXPECT_NE(text.find("\"^A^A^A^A^A^A^A^A^A^A^A^A^A^A^A^A^A...  name extended"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"" + std::string(36, 'X') + "\"  name"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(AreasAndNumbers, GroupsByAreaInRecordOrderAndWraps) {
  EXPECT_EQ(tools::AreasAndNumbers({{5, 12}, {7, 3}, {5, 9999 + 15}}), "#5: 12,r15  #7: 3");
  EXPECT_EQ(tools::AreasAndNumbers({}), "");

  // A long list goes on under its column, every line within 79.
  tools::IndexTable table;
  tools::IndexRow row;
  row.user_no = 3;
  row.name = "Bob";
  for (int n = 1; n <= 50; ++n) row.entries.emplace_back(n % 3 + 1, 9000 + n);
  row.count = 50;
  table.rows.push_back(row);
  const std::string text = tools::FormatIndexTable(table);
  size_t lines = 0, at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
    EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
  EXPECT_GT(lines, 8u) << text;
  EXPECT_NE(text.find("\n" + std::string(44, ' ') + "9"), std::string::npos) << text;
}

}  // namespace
