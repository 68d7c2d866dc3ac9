// SPDX-License-Identifier: MIT
#include "getmail/own_mail.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_path.h"
#include "tests/testlib/board.h"

namespace getmail {
namespace {

using Entries = std::vector<std::pair<uint8_t, int16_t>>;

MailRecord Record(int16_t user_no, const Entries& entries) {
  MailRecord m{};
  m.UserNo = user_no;
  m.MsgCount = static_cast<int16_t>(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    m.AreaNos[k] = entries[k].first;
    m.MsgNos[k] = entries[k].second;
  }
  return m;
}

Entries EntriesOf(const MailRecord& m) {
  Entries e;
  for (int k = 0; k < m.MsgCount; ++k) e.emplace_back(m.AreaNos[k], m.MsgNos[k]);
  return e;
}

const std::string kRobin = "Christopher Robin";
const std::string kLee = "Christopher Lee";

class OwnMailTest : public ::testing::Test {
 protected:
  testboard::Board board;
  CallerMail caller;

  void SetUp() override {
    caller.AreaPaths[5] = "C:\\OPUS\\AREA5";
    caller.AreaPaths[7] = "C:\\OPUS\\AREA7";
    To("AREA5", 1, kRobin);
    To("AREA5", 2, "Christopher Robinson");  // no user of the board
    To("AREA5", 3, "All-Users");
    testboard::Message junk;
    junk.raw_header = std::string(36, '\0') + kRobin + std::string("\0=\x08\xf3-\x9c\x7f", 7);
    board.AddMessage("AREA5", 5, junk);  // the caller's, leftovers after the NUL
    board.WriteFile("OPUS/AREA5/6.MSG", std::string(60, 'x'));  // ends inside the addressee
    To("AREA7", 1, "christopher robin");
    To("AREA7", 2, kLee);
    To("AREA7", 7, kRobin);
    dos::ClearPathCache();
  }
  void To(const char* dir, int number, const std::string& name) {
    testboard::Message m;
    m.to = name;
    m.text = "Text of " + std::to_string(number) + "\r";
    board.AddMessage(dir, number, m);
  }
};

TEST_F(OwnMailTest, KeepsOnlyWhatIsAddressedToTheCallerOrAll) {
  struct Case {
    const char* what;
    Entries entries;
    Entries kept;
  };
  const Case cases[] = {
      {"the caller's by whole name", {{5, 1}, {7, 7}}, {{5, 1}, {7, 7}}},
      {"a longer name, another letter case, another person", {{5, 2}, {7, 1}, {7, 2}}, {}},
      {"All-Users mail", {{5, 3}}, {{5, 3}}},
      {"leftovers after the NUL do not count", {{5, 5}}, {{5, 5}}},
      {"a missing or short file cannot be shown to be the caller's",
       {{5, 4}, {5, 6}, {5, 1}},
       {{5, 1}}},
      {"a marked number names its message", {{7, 9999 + 7}, {7, 9999 + 2}}, {{7, 9999 + 7}}},
      {"an area without a directory", {{9, 1}, {5, 1}}, {{5, 1}}},
      {"everything at once, in record order",
       {{5, 2}, {7, 7}, {5, 4}, {5, 3}, {7, 2}, {5, 5}},
       {{7, 7}, {5, 3}, {5, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    caller.Name = kRobin;
    caller.Records = {Record(1, c.entries)};
    EXPECT_EQ(KeepOwnMail(false, &caller), !c.kept.empty());
    EXPECT_EQ(EntriesOf(caller.Mail), c.kept);
    EXPECT_EQ(caller.Mail.UserNo, 1);
    EXPECT_TRUE(caller.Texts.empty());
  }
}

// Both users' keys are "Christopher ": the user index gives both records
// to either caller.  Each sees exactly their own record, screened.
TEST_F(OwnMailTest, OfUsersWhoShareAKeyEachGetsTheirOwnRecord) {
  const MailRecord lee = Record(2, {{7, 2}, {5, 3}});
  const MailRecord robin = Record(1, {{5, 1}, {5, 3}});
  struct Case {
    const char* what;
    std::string name;
    std::vector<MailRecord> records;
    int16_t user_no;
    Entries kept;
  };
  const Case cases[] = {
      {"Robin, his record second", kRobin, {lee, robin}, 1, {{5, 1}, {5, 3}}},
      {"Lee, his record first", kLee, {lee, robin}, 2, {{7, 2}, {5, 3}}},
      {"Lee, his record second", kLee, {robin, lee}, 2, {{7, 2}, {5, 3}}},
      // Neither record holds mail to him: the first, with All-Users mail only.
      {"a third Christopher", "Christopher Wren", {robin, lee}, 1, {{5, 3}}},
      // Robin without mail of his own: not Lee's record, which holds Lee's.
      {"Robin with All-Users mail only", kRobin, {lee, Record(1, {{5, 3}})}, 1, {{5, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    caller.Name = c.name;
    caller.Records = c.records;
    EXPECT_TRUE(KeepOwnMail(false, &caller));
    EXPECT_EQ(caller.Mail.UserNo, c.user_no);
    EXPECT_EQ(caller.UserNo, c.user_no);
    EXPECT_EQ(EntriesOf(caller.Mail), c.kept);
  }
}

TEST_F(OwnMailTest, WithTextsEachKeptEntryHasTheBlockThatWasChecked) {
  caller.Name = kRobin;
  caller.Records = {Record(1, {{5, 2}, {5, 1}, {7, 9999 + 7}})};
  ASSERT_TRUE(KeepOwnMail(true, &caller));
  EXPECT_EQ(EntriesOf(caller.Mail), (Entries{{5, 1}, {7, 9999 + 7}}));
  ASSERT_EQ(caller.Texts.size(), 2u);
  const auto text_of = [](const MessageBlock& b) {
    return std::string(b.begin() + 190, b.begin() + 199);
  };
  EXPECT_EQ(text_of(caller.Texts[0]), "Text of 1");
  EXPECT_EQ(text_of(caller.Texts[1]), "Text of 7");
  EXPECT_EQ(caller.Texts[1].back(), ' ');  // blank beyond the file
}

TEST_F(OwnMailTest, NothingLeftIsNoMail) {
  caller.Name = kRobin;
  caller.Records = {Record(1, {{5, 2}, {5, 4}})};
  EXPECT_FALSE(KeepOwnMail(true, &caller));
  EXPECT_EQ(caller.Mail.MsgCount, 0);
  EXPECT_TRUE(caller.Texts.empty());
}

}  // namespace
}  // namespace getmail
