// SPDX-License-Identifier: MIT
// The limits of the file formats, end to end: the largest user file, all
// 99 areas, an area at the top message number, a huge message, paths of
// 255 characters, names of every byte value, and two board lines sharing
// one log.  Each case ends as documented; none crashes.  The full-size
// runs and the timings are in bench/scale_bench.sh.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "tests/hardening_support.h"
#include "tests/testlib/board.h"

namespace {

using hardening::CheckIndexPair;
using hardening::ListedMail;
using hardening::MailSet;
using testboard::Board;


// A new fixture, and with it a new board, is built for each test. The tests patch settings blocks
// inside the program files, so each works on its own copies and no setting carries over into the
// next test.
class ScaleE2E : public ::testing::Test {
 protected:
  // The board must be declared before the two paths, because their initialisers copy the programs
  // into its root and members are built in order of declaration.
  Board board;
  std::string vl3 = testboard::CopyProgram("vl3", board.root());
  std::string getvl3 = testboard::CopyProgram("getvl3", board.root());

  void SetUp() override {
    board.WriteFile("OPUS/MISC/ISMAIL.BBS", "You have mail\r\n");
    board.WriteFile("OPUS/MISC/NOMAIL.BBS", "No mail today\r\n");
    hardening::UseListColours(getvl3);
  }
  // An empty cwd means the board's OPUS directory; only the long-path test passes another.
  testboard::RunResult Run(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd = {}) {
    return testboard::RunProgram(program, args, cwd.empty() ? board.Host("OPUS") : cwd);
  }
  // Reads the pair from OPUS, so it doesn't serve a test that patches OutputPath to another
  // directory.
  hardening::IndexPair Index() const {
    return CheckIndexPair(board.ReadFile("OPUS/VL3_Data.BBS"), board.ReadFile("OPUS/VL3_USER.BBS"));
  }
  // What GETVL3 lists for the caller on line 1.
  MailSet ListFor(const std::string& name_field) {
    // The caller's name has to be in place before the run, and the list shows whatever index the
    // last COMPILE or UPDATE left. A failed run is recorded without stopping the test, so the list
    // read back may then be an older one.
    board.SetLastUser('1', name_field);
    testboard::RunResult r = Run(getvl3, {"1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return ListedMail(board.ReadFile("OPUS/Vlist1.bbs"));
  }
  static testboard::Message To(const std::string& to, std::string text = "Hi\r") {
    testboard::Message m;
    m.to = to;
    m.text = std::move(text);
    return m;
  }
};

TEST_F(ScaleE2E, UserFileOf32767Records) {
  // All records but the last share one name, so the index has just two names to tell apart, and
  // mail for the last one shows that record 32767 can be reached.
  std::vector<std::pair<std::string, uint8_t>> users(32767, {"Somebody", 0xFE});
  users.back().first = "Last One";
  board.SetUsers(users);
  board.AddArea(1, "MAIL");
  board.AddMessage("MAIL", 1, To("Last One"));
  board.AddMessage("MAIL", 2, To("Somebody"));
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const hardening::IndexPair p = Index();
  ASSERT_TRUE(p.ok) << p.why;
  EXPECT_EQ(hardening::Int16At(board.ReadFile("OPUS/VL3_USER.BBS"), 0), 32767);
  EXPECT_EQ(ListFor("Last One"), (MailSet{{1, 1}}));
  EXPECT_EQ(ListFor("Somebody"), (MailSet{{1, 2}}))
      << "the first user of a shared key gets the mail";

  // Mail for all of them would need more records than the data file holds.
  testboard::PatchBlock(vl3, ".vl3cfg", 0x708, "\x01");  // EnableToAll
  board.AddMessage("MAIL", 3, To("All-Users"));
  const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  testboard::RunResult r = Run(vl3, {"COMPILE"});
  // An Abort also exits with 0, so the message on standard output and the unchanged data file are
  // what tell it from a good run.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Too many users with mail"), std::string::npos) << r.out;
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), data) << "an Abort writes nothing";

  // One user more than a UserNo can count.
  users.push_back({"One Too Many", 0xFE});
  // Now 32768 records. The index must still be the one from the first COMPILE, as neither refused
  // run may touch it.
  board.SetUsers(users);
  r = Run(vl3, {"COMPILE"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("more than 32767 users"), std::string::npos) << r.out;
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS"), data);
}

TEST_F(ScaleE2E, NinetyNineAreasAndACallerInAllOfThem) {
  board.SetUsers({{"Jo Caller", 0xFE}, {"Sysop", 0x0A}});
  for (int a = 1; a <= 99; ++a) {
    board.AddArea(a, "A" + std::to_string(a));
    board.AddMessage("A" + std::to_string(a), 1, To(a % 2 ? "Jo Caller" : "Sysop"));
  }
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const hardening::IndexPair p = Index();
  ASSERT_TRUE(p.ok) << p.why;
  // 102 records of 154 bytes, 15708 in all. Each of the two users takes a single record, although
  // one has mail in 50 areas and the other in 49.
  EXPECT_EQ(board.ReadFile("OPUS/VL3_Data.BBS").size(), (99 + 1 + 2) * 154u);
  // 50 areas of mail: all of them fit in one record.
  MailSet jo;
  for (int a = 1; a <= 99; a += 2) jo.insert({a, 1});
  EXPECT_EQ(ListFor("Jo Caller"), jo);
  // Two more: the first 49 and the last are kept.
  board.AddMessage("A2", 2, To("Jo Caller"));
  // Mail now waits in 52 areas: 1 to 5, then the odd ones from 7 to 99. The first 49 end at area
  // 93, so 95 and 97 drop out and 99 takes the last slot.
  board.AddMessage("A4", 2, To("Jo Caller"));
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const MailSet listed = ListFor("Jo Caller");
  EXPECT_EQ(listed.size(), 50u);
  EXPECT_TRUE(listed.count({99, 1})) << "the last entry takes slot 50";
  EXPECT_EQ(Run(vl3, {"UPDATE"}).exit_code, 0);
  EXPECT_TRUE(Index().ok);
}

TEST_F(ScaleE2E, AreaAtTheTopMessageNumber) {
  board.SetUsers({{"Jo Caller", 0xFE}});
  board.AddArea(1, "BIG");
  const testboard::Message other = To("Nobody");
  // Mail for a name that is not in the user file fills the area without adding to any list, so
  // 9998 is the one message expected.
  for (int n = 1; n <= 9998; ++n) board.AddMessage("BIG", n, n == 9998 ? To("Jo Caller") : other);
  // Addressed to the caller on purpose: if the scan took it in, it would show up in the list as
  // well as in the top number.
  board.AddMessage("BIG", 10000, To("Jo Caller"));
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const std::string data = board.ReadFile("OPUS/VL3_Data.BBS");
  ASSERT_TRUE(Index().ok);
  EXPECT_EQ(hardening::Int16At(data, 0), 9998) << "10000.MSG is left out of the top number";
  EXPECT_EQ(ListFor("Jo Caller"), (MailSet{{1, 9998}}));
  // An UPDATE starts after 9998 and still finds the end record.
  board.AddMessage("BIG", 9999, To("Jo Caller"));
  ASSERT_EQ(Run(vl3, {"UPDATE"}).exit_code, 0);
  ASSERT_TRUE(Index().ok) << Index().why;
  EXPECT_EQ(ListFor("Jo Caller"), (MailSet{{1, 9998}}));
}

TEST_F(ScaleE2E, MessageOfOneMegabyte) {
  board.SetUsers({{"Jo Caller", 0xFE}});
  board.AddArea(1, "MAIL");
  board.AddMessage("MAIL", 1, To("Jo Caller", std::string(1 << 20, 'x') + "\r"));
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA5, "\x01");  // ShowMsgText
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  // This run also writes the message texts read below, so it must come first.
  EXPECT_EQ(ListFor("Jo Caller"), (MailSet{{1, 1}}));
  const std::string texts = board.ReadFile("OPUS/msgbase1.bbs");
  // The two searches together fix the longest run of x at exactly 1858: one that long is there,
  // one longer is not.
  EXPECT_NE(texts.find(std::string(1858, 'x')), std::string::npos);
  EXPECT_EQ(texts.find(std::string(1859, 'x')), std::string::npos)
      << "only the first block is shown";
}

TEST_F(ScaleE2E, PathsOf255Characters) {
  // C:\ and five directories of 49 characters with their backslashes,
  // then the last one: 255 characters.
  std::string dos = "C:";
  std::string rel;
  for (int i = 0; i < 5; ++i) {
    const std::string part(49, static_cast<char>('a' + i));
    dos += "\\" + part;
    rel += (rel.empty() ? "" : "/") + part;
  }
  // "C:" and five parts of 50 make 252 characters; less one for the backslash, 2 are left for the
  // last name.
  const std::string last(255 - dos.size() - 1, 'z');
  dos += "\\" + last;
  rel += "/" + last;
  ASSERT_EQ(dos.size(), 255u);
  board.MakeDir(rel);
  board.SetUsers({{"Jo Caller", 0xFE}});
  board.AddArea(1, "MAIL");
  board.AddMessage("MAIL", 1, To("Jo Caller"));
  board.WriteFile(rel + "/ISMAIL.BBS", "Long way to mail\r\n");
  testboard::PatchBlock(vl3, ".vl3cfg", 0x100, testboard::BlockText(dos));  // OutputPath
  // 248 characters and the 7 of the file name with its backslash fill this setting to 255 too.
  testboard::PatchBlock(vl3, ".vl3cfg", 0x200,
                        testboard::BlockText(dos.substr(0, 248) + "\\ISMAIL"));  // MailFile
  board.SetLastUser('R', "Jo Caller");
  // Run from inside the long directory: the start directory is longer still.
  const std::string cwd = board.Host(rel);
  // GETMAIL is started in the long directory below, so the last caller's record is copied there.
  board.WriteFile(rel + "/LASTUSER.BBS", board.ReadFile("OPUS/LASTUSER.BBS"));
  ASSERT_EQ(Run(vl3, {"COMPILE"}, board.Host("OPUS")).exit_code, 0);
  ASSERT_TRUE(
      CheckIndexPair(board.ReadFile(rel + "/VL3_Data.BBS"), board.ReadFile(rel + "/VL3_USER.BBS"))
          .ok);
  testboard::RunResult r = Run(vl3, {"GETMAIL"}, cwd);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Found"), std::string::npos) << r.out;
  EXPECT_EQ(Run(vl3, {"UPDATE"}, board.Host("OPUS")).exit_code, 0);
}

TEST_F(ScaleE2E, NamesOfEveryByteValue) {
  // User b's name is twelve bytes of value b, then NULs: 256 distinct keys.
  std::vector<std::pair<std::string, uint8_t>> users;
  for (int b = 0; b < 256; ++b) users.push_back({std::string(12, static_cast<char>(b)), 0xFE});
  board.SetUsers(users);
  board.AddArea(1, "MAIL");
  // Message numbers start at 1, so byte b gets message b + 1: byte 65 has message 66.
  for (int b = 0; b < 256; ++b)
    board.AddMessage("MAIL", b + 1, To(std::string(12, static_cast<char>(b))));
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  const hardening::IndexPair p = Index();
  ASSERT_TRUE(p.ok) << p.why;
  // Folding case would merge bytes 65 and 97, for example, and leave fewer than 256 keys.
  EXPECT_EQ(p.mail_by_key.size(), 256u);
  // 15 divides 255, so the shorter sanitized loop still tries both ends, 0 and 255, in 18 steps.
  const int step = hardening::kSanitized ? 15 : 1;
  for (int b = 0; b < 256; b += step) {
    const std::string key(12, static_cast<char>(b));
    EXPECT_EQ(p.mail_by_key.at(key), (MailSet{{1, b + 1}})) << "byte " << b;
    EXPECT_EQ(ListFor(key), (MailSet{{1, b + 1}})) << "byte " << b;
  }
}

TEST_F(ScaleE2E, TwoBoardLinesShareOneLog) {
  board.SetUsers({{"Jo Caller", 0xFE}, {"Al Reader", 0xFE}});
  board.AddArea(1, "MAIL");
  for (int n = 1; n <= 20; ++n) board.AddMessage("MAIL", n, To(n % 2 ? "Jo Caller" : "Al Reader"));
  ASSERT_EQ(Run(vl3, {"COMPILE"}).exit_code, 0);
  testboard::PatchBlock(getvl3, ".getvl3cfg", 0xA5, "\x01\x01");  // ShowMsgText, ActivateLog
  board.SetLastUser('1', "Jo Caller");
  board.SetLastUser('2', "Al Reader");
  const int runs = hardening::kSanitized ? 40 : 100;
  // Each thread fills a vector of its own, read only after the joins, so no lock is needed. The
  // log is the file both lines append to.
  auto line = [&](const std::string& task, std::vector<int>* codes) {
    for (int i = 0; i < runs; ++i) codes->push_back(Run(getvl3, {task}).exit_code);
  };
  std::vector<int> codes1, codes2;
  std::thread one(line, "1", &codes1), two(line, "2", &codes2);
  one.join();
  two.join();
  EXPECT_EQ(codes1, std::vector<int>(runs, 0));
  EXPECT_EQ(codes2, std::vector<int>(runs, 0));
  const std::string log = board.ReadFile("OPUS/VL3.LOG");
  // Lines are split at the newline, so the carriage return stays in the pattern. The whole line
  // has to match, which makes two entries run together or one torn apart fail.
  const std::regex whole(R"(& \d\d \w{3} \d\d:\d\d:\d\d VL_3 GetMail Normal Termination\r)");
  int lines = 0;
  size_t at = 0;
  for (size_t nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1, ++lines)
    EXPECT_TRUE(std::regex_match(log.substr(at, nl - at), whole))
        << "line " << lines << ": " << log.substr(at, nl - at);
  EXPECT_EQ(at, log.size()) << "the log ends with a whole line";
  // Well-formed lines alone would not reveal a lost entry; the count does, with one line for each
  // run of either task.
  EXPECT_EQ(lines, 2 * runs);
  EXPECT_EQ(ListedMail(board.ReadFile("OPUS/Vlist1.bbs")).size(), 10u);
  EXPECT_EQ(ListedMail(board.ReadFile("OPUS/Vlist2.bbs")).size(), 10u);
}

}  // namespace
