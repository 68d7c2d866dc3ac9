// SPDX-License-Identifier: MIT
#include "getmail/caller_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "log/exit_logging.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"
#include "tests/testlib/index_pair.h"

namespace getmail {
namespace {

using testboard::AreaRecordBytes;
using testboard::Int16Bytes;
using testboard::MailRecordBytes;
using testboard::UserIndexBytes;

// Bytes of an area record that carry nothing hold noise.
constexpr char kNoise = '\x55';

// Two areas, the end record, mail records for users 1 and 3.
std::string GoodData() {
  return AreaRecordBytes(20, "C:\\OPUS\\AREA5", 5, kNoise) +
         AreaRecordBytes(9, "C:\\OPUS\\AREA99", 99, kNoise) +
         AreaRecordBytes(9999, "C:\\OPUS\\AREA99", 99, kNoise) +
         MailRecordBytes(1, {{5, 12}, {99, 9999 + 3}}) + MailRecordBytes(3, {{5, 7}});
}

const std::string kJoe = "Joseph Smith";  // exactly 12 characters

class CallerLookupTest : public ::testing::Test {
 protected:
  testboard::Board board;
  std::filesystem::path start_dir = std::filesystem::current_path();
  CallerMail caller;

  void SetUp() override {
    testboard::ResetProcessState();
    actlog::ExitMessage.clear();
    std::filesystem::current_path(board.Host("OPUS"));
  }
  void TearDown() override { std::filesystem::current_path(start_dir); }

  void Files(const std::string& users, const std::string& data) {
    board.WriteFile("OPUS/VL3_USER.BBS", users);
    board.WriteFile("OPUS/VL3_Data.BBS", data);
    dos::ClearPathCache();
  }
  // Runs f and returns the exit code it ended with, or -1 when it returned.
  template <typename F>
  int Ending(F f) {
    try {
      f();
    } catch (const rt::ProgramEnd& e) {
      return e.code;
    }
    return -1;
  }
};

// The name ends at its NUL; the key is its first 12 bytes with zeros after
// the NUL, whatever leftovers the record holds there.
TEST_F(CallerLookupTest, FindCallerTakesTheNameAndItsKey) {
  board.SetLastUser('R', std::string("Al\0xyz", 6));
  dos::ClearPathCache();
  FindCaller('R', &caller);
  EXPECT_EQ(caller.CallerName, std::string("Al\0\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(caller.Name, "Al");

  board.SetLastUser('2', kJoe + " Jr");
  dos::ClearPathCache();
  con::ResetForTest();
  FindCaller('2', &caller);
  EXPECT_EQ(caller.CallerName, kJoe);
  EXPECT_EQ(caller.Name, kJoe + " Jr");
  EXPECT_EQ(con::ScreenRow(1).substr(0, 15), kJoe + "   ");
  EXPECT_EQ(con::ScreenCursorColumn(), 15);

  board.WriteFile("OPUS/LASTUSE3.BBS", "Bob");  // shorter than a name key
  dos::ClearPathCache();
  FindCaller('3', &caller);
  EXPECT_EQ(caller.CallerName, std::string("Bob\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(caller.Name, "Bob");

  board.WriteFile("OPUS/LASTUSE4.BBS", std::string(36, 'n'));  // no NUL in the field
  dos::ClearPathCache();
  FindCaller('4', &caller);
  EXPECT_EQ(caller.Name, std::string(36, 'n'));
}

TEST_F(CallerLookupTest, MissingLastCallerFileEndsWithItsName) {
  EXPECT_EQ(Ending([&] { FindCaller('1', &caller); }), 0);
  EXPECT_EQ(actlog::ExitMessage, "LASTUSE1.BBS  -  File Not Found");
}

TEST_F(CallerLookupTest, UserIndexMatchesTheKeyUpToItsNul) {
  struct Case {
    const char* what;
    std::string users;
    std::string name;
    LookupStatus status;
    int user_no, rec_no;
    size_t candidates;
  };
  const std::string al = testboard::NameField("Al", 12);
  const Case cases[] = {
      {"exact", UserIndexBytes(1, 3, "Zed") + UserIndexBytes(2, 4, kJoe), kJoe,
       LookupStatus::kFound, 2, 4, 1},
      {"case differs", UserIndexBytes(2, 4, "JOSEPH SMITH"), kJoe, LookupStatus::kNotFound, 0, 0,
       0},
      {"bytes after the NUL do not count", UserIndexBytes(1, 3, std::string("Al\0x", 4)), al,
       LookupStatus::kFound, 1, 3, 1},
      {"short name with NULs", UserIndexBytes(1, 3, "Al"), al, LookupStatus::kFound, 1, 3, 1},
      {"a longer name is another key", UserIndexBytes(1, 3, "Alf"), al, LookupStatus::kNotFound, 0,
       0, 0},
      {"first of two gives the numbers, both are candidates",
       UserIndexBytes(4, 5, kJoe) + UserIndexBytes(6, 7, kJoe), kJoe, LookupStatus::kFound, 4, 5,
       2},
      {"a later record with UserNo 0 is no candidate",
       UserIndexBytes(4, 5, kJoe) + UserIndexBytes(0, 7, kJoe), kJoe, LookupStatus::kFound, 4, 5,
       1},
      {"key length byte counts", UserIndexBytes(1, 3, kJoe, 11), kJoe, LookupStatus::kNotFound, 0,
       0, 0},
      {"empty index", "", kJoe, LookupStatus::kNotFound, 0, 0, 0},
      {"short last record", UserIndexBytes(1, 3, "Zed") + UserIndexBytes(2, 4, kJoe).substr(0, 16),
       kJoe, LookupStatus::kNotFound, 0, 0, 0},
      {"matching record with UserNo 0", UserIndexBytes(0, 4, kJoe), kJoe, LookupStatus::kNotFound,
       0, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Files(c.users, GoodData());
    caller.CallerName = c.name;
    EXPECT_EQ(LookUpUser("C:\\OPUS", &caller), c.status);
    EXPECT_EQ(caller.UserNo, c.user_no);
    EXPECT_EQ(caller.RecNo, c.rec_no);
    EXPECT_EQ(caller.Candidates.size(), c.candidates);
  }
  board.Remove("OPUS/VL3_USER.BBS");
  dos::ClearPathCache();
  EXPECT_EQ(LookUpUser("C:\\OPUS", &caller), LookupStatus::kMissing);
}

TEST_F(CallerLookupTest, LoadsAreaPathsAndTheCallersRecord) {
  // An area record with a number outside 1..99 is ignored.
  Files("", AreaRecordBytes(1, "C:\\BAD", 100, kNoise) + AreaRecordBytes(1, "C:\\BAD0", 0, kNoise) +
                GoodData());
  caller.UserNo = 3;
  caller.RecNo = 6;
  caller.AreaPaths[7] = "stale";
  ASSERT_EQ(LoadDataIndex("C:\\OPUS", &caller), LoadStatus::kLoaded);
  EXPECT_EQ(caller.AreaPaths[5], "C:\\OPUS\\AREA5");
  EXPECT_EQ(caller.AreaPaths[99], "C:\\OPUS\\AREA99");
  EXPECT_EQ(caller.AreaPaths[7], "");
  EXPECT_EQ(caller.AreaPaths[0], "");
  EXPECT_EQ(caller.Mail.MsgCount, 1);
  EXPECT_EQ(caller.Mail.AreaNos[0], 5);
  EXPECT_EQ(caller.Mail.MsgNos[0], 7);

  // A path length byte above 40 is clamped to the field.
  std::string wide = AreaRecordBytes(1, std::string(40, 'p'), 8, kNoise);
  wide[4] = static_cast<char>(200);
  Files("", wide + AreaRecordBytes(9999, "x", 8, kNoise) + MailRecordBytes(1, {}));
  caller.UserNo = 1;
  caller.RecNo = 2;
  ASSERT_EQ(LoadDataIndex("C:\\OPUS", &caller), LoadStatus::kLoaded);
  EXPECT_EQ(caller.AreaPaths[8], "x");
  EXPECT_EQ(caller.Mail.MsgCount, 0);

  // Users who share a key: the record of every candidate is loaded, the
  // first is the caller's until the messages say otherwise.
  Files("", GoodData());
  caller.Candidates = {{3, 4}, {1, 3}};
  ASSERT_EQ(LoadDataIndex("C:\\OPUS", &caller), LoadStatus::kLoaded);
  ASSERT_EQ(caller.Records.size(), 2u);
  EXPECT_EQ(caller.Records[0].UserNo, 3);
  EXPECT_EQ(caller.Records[1].UserNo, 1);
  EXPECT_EQ(caller.Mail.UserNo, 3);
  caller.Candidates = {{3, 4}, {2, 3}};  // the second names another user's record
  EXPECT_EQ(LoadDataIndex("C:\\OPUS", &caller), LoadStatus::kDamaged);
}

TEST_F(CallerLookupTest, DamagedDataIndex) {
  struct Case {
    const char* what;
    std::string data;
    int user_no, rec_no;
  };
  const std::string areas = AreaRecordBytes(20, "C:\\OPUS\\AREA5", 5, kNoise) +
                            AreaRecordBytes(9999, "C:\\OPUS\\AREA5", 5, kNoise);
  const Case cases[] = {
      {"no end record",
       AreaRecordBytes(20, "C:\\OPUS\\AREA5", 5, kNoise) + MailRecordBytes(1, {{5, 1}}), 1, 1},
      {"RecNo at the end record", areas + MailRecordBytes(1, {{5, 1}}), 1, 1},
      {"RecNo at an area record", areas + MailRecordBytes(1, {{5, 1}}), 20, 0},
      {"RecNo past the file", areas + MailRecordBytes(1, {{5, 1}}), 1, 3},
      {"RecNo in a short last record", areas + MailRecordBytes(1, {{5, 1}}).substr(0, 100), 1, 2},
      {"negative RecNo", areas + MailRecordBytes(1, {{5, 1}}), 1, -1},
      {"record of another user", areas + MailRecordBytes(2, {{5, 1}}), 1, 2},
      {"MsgCount above 50", areas + MailRecordBytes(1, {{5, 1}}, 51), 1, 2},
      {"negative MsgCount", areas + MailRecordBytes(1, {{5, 1}}, -1), 1, 2},
      {"area number above 99", areas + MailRecordBytes(1, {{5, 1}, {100, 2}}), 1, 2},
      {"empty file", "", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Files("", c.data);
    caller.UserNo = static_cast<int16_t>(c.user_no);
    caller.RecNo = static_cast<int16_t>(c.rec_no);
    EXPECT_EQ(LoadDataIndex("C:\\OPUS", &caller), LoadStatus::kDamaged);
  }
  // Entries beyond MsgCount carry no meaning.
  Files("", areas + MailRecordBytes(1, {{5, 1}, {200, 2}}, 1));
  caller.UserNo = 1;
  caller.RecNo = 2;
  EXPECT_EQ(LoadDataIndex("C:\\OPUS", &caller), LoadStatus::kLoaded);
}

TEST_F(CallerLookupTest, EndingsOfTheLookup) {
  caller.CallerName = kJoe;
  // Found.
  Files(UserIndexBytes(3, 4, kJoe), GoodData());
  EXPECT_EQ(Ending([&] { EXPECT_TRUE(LookUpCallerMail("C:\\OPUS", &caller)); }), -1);
  EXPECT_EQ(con::ScreenRow(1).substr(0, 6), "Found ");
  EXPECT_EQ(caller.Mail.UserNo, 3);

  // Not in the index.
  con::ResetForTest();
  Files(UserIndexBytes(3, 4, "Somebody"), GoodData());
  EXPECT_EQ(Ending([&] { EXPECT_FALSE(LookUpCallerMail("C:\\OPUS", &caller)); }), -1);
  EXPECT_EQ(con::ScreenRow(1).substr(0, 10), "NOT Found ");
  EXPECT_EQ(con::ScreenCursorRow(), 2);

  // User index missing.
  board.Remove("OPUS/VL3_USER.BBS");
  dos::ClearPathCache();
  EXPECT_EQ(Ending([&] { LookUpCallerMail("C:\\OPUS", &caller); }), 0);
  EXPECT_EQ(actlog::ExitMessage, "Data Files Missing");

  // Data index missing after a found caller.
  actlog::ExitMessage.clear();
  con::ResetForTest();
  board.WriteFile("OPUS/VL3_USER.BBS", UserIndexBytes(3, 4, kJoe));
  board.Remove("OPUS/VL3_Data.BBS");
  dos::ClearPathCache();
  EXPECT_EQ(Ending([&] { LookUpCallerMail("C:\\OPUS", &caller); }), 99);
  EXPECT_EQ(con::ScreenRow(1).substr(0, 6), "Found ");
  EXPECT_EQ(con::ScreenRow(2).substr(0, 18), "Data File Missing ");
  EXPECT_EQ(actlog::ExitMessage, "");

  // Damaged, also when read once more.
  con::ResetForTest();
  Files(UserIndexBytes(2, 4, kJoe), GoodData());
  EXPECT_EQ(Ending([&] { LookUpCallerMail("C:\\OPUS", &caller); }), 0);
  EXPECT_EQ(actlog::ExitMessage, "Data Files Damaged - Compile again");
  EXPECT_EQ(con::ScreenRow(1).substr(0, 6), "Found ");
  EXPECT_EQ(con::ScreenRow(2).substr(0, 6), std::string(6, ' '));
}

TEST_F(CallerLookupTest, UserIndexWaitingUnderItsTemporaryName) {
  // An index run killed between its two renames: the new data file beside
  // the old user index, the new user index still named VL3_USER.$$$.
  caller.CallerName = kJoe;
  Files(UserIndexBytes(2, 4, kJoe), GoodData());
  board.WriteFile("OPUS/VL3_USER.$$$", UserIndexBytes(3, 4, kJoe));
  dos::ClearPathCache();
  EXPECT_EQ(Ending([&] { EXPECT_TRUE(LookUpCallerMail("C:\\OPUS", &caller)); }), -1);
  EXPECT_EQ(caller.Mail.UserNo, 3);
  EXPECT_TRUE(board.Exists("OPUS/VL3_USER.$$$")) << "the reader renames nothing";

  // With the temporary data file there too, that run never got to its
  // renames and its user index may be unfinished: not used.
  board.WriteFile("OPUS/VL3_Data.$$$", "");
  dos::ClearPathCache();
  EXPECT_EQ(Ending([&] { LookUpCallerMail("C:\\OPUS", &caller); }), 0);
  EXPECT_EQ(actlog::ExitMessage, "Data Files Damaged - Compile again");
}

}  // namespace
}  // namespace getmail
