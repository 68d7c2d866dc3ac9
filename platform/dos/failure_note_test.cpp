// SPDX-License-Identifier: MIT
#include "platform/dos/failure_note.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "tests/testlib/board.h"

namespace {

class FailureNote : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::ForgetFailure();
    dos::SetFailureCommand("COMPILE");
  }
  void TearDown() override {
    dos::ForgetFailure();
    dos::SetFailureCommand("");
  }
  // The line without the program's name in front.
  static std::string Line(uint16_t code, const std::string& what_failed) {
    const std::string line = dos::FailureLine(code, what_failed);
    const std::string front = "platform_dos_tests: ";
    EXPECT_EQ(line.substr(0, front.size()), front);
    return line.substr(front.size());
  }
};

TEST_F(FailureNote, ReasonsAreTheSystemsWordsForTheCode) {
  struct Case {
    uint16_t code;
    int err;
    const char* dos_path;
    const char* reason;
  };
  const Case cases[] = {
      {dos::kFileNotFound, ENOENT, "C:\\OPUS\\USER.BBS", "No such file or directory"},
      {dos::kPathNotFound, 0, "C:\\NOWHERE\\X", "No such file or directory"},
      {dos::kAccessDenied, EACCES, "X", "Permission denied"},
      {dos::kAccessDenied, EISDIR, "X", "Is a directory"},
      {dos::kAccessDenied, ENXIO, "X", "not a plain file"},
      {dos::kShortWrite, ENOSPC, "X", "No space left on device"},
      {dos::kReadPastEnd, 0, "X", "the file ends early"},
      // An errno left from another call does not explain the code.
      {dos::kFileNotFound, EACCES, "X", "No such file or directory"},
      {dos::kBadDrive, 0, "d:\\OPUS\\USER.BBS", "drive D: is not mapped (set VL3_DRIVE_D)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos::FailureReason(c.code, c.err, c.dos_path), c.reason)
        << c.code << " " << c.dos_path;
}

TEST_F(FailureNote, LineNamesTheNotedFailureOfTheSameCode) {
  dos::NoteFailure("open", "C:\\OPUS\\USER.BBS", "/srv/c/OPUS/USER.BBS", dos::kFileNotFound,
                   ENOENT);
  const std::string noted =
      "COMPILE: cannot open C:\\OPUS\\USER.BBS (/srv/c/OPUS/USER.BBS): No such file or directory\n";
  EXPECT_EQ(Line(dos::kFileNotFound, "fallback"), noted);
  // An abort names the latest failure whatever its code.
  EXPECT_EQ(Line(0, "User-File is Missing"), noted);
  // A run-time error of another code did not come from it.
  EXPECT_EQ(Line(dos::kAccessDenied, "Permission denied"), "COMPILE: Permission denied\n");
  dos::ForgetFailure();
  EXPECT_EQ(Line(0, "User-File is Missing"), "COMPILE: User-File is Missing\n");
  dos::SetFailureCommand("");
  EXPECT_EQ(Line(0, "gone"), "gone\n");
}

TEST_F(FailureNote, ControlBytesOfAPathAreShownAsQuestionMarks) {
  dos::NoteFailure("create", "C:\\OUT\x1B[2J\\vlist.bbs", "/srv/OUT\x1B[2J/vlist.bbs",
                   dos::kPathNotFound, 0);
  EXPECT_EQ(Line(dos::kPathNotFound, ""),
            "COMPILE: cannot create C:\\OUT?[2J\\vlist.bbs (/srv/OUT?[2J/vlist.bbs): No such file "
            "or directory\n");
}

// The file services note their own failures.
TEST_F(FailureNote, FileServicesNoteWhatTheyWereDoing) {
  testboard::TempDir dir;
  const std::string missing = dir.path() + "/nodir/USER.BBS";
  dos::File f;
  ASSERT_EQ(f.OpenRead(missing), dos::kPathNotFound);
  EXPECT_EQ(Line(dos::kPathNotFound, ""),
            "COMPILE: cannot open " + missing + ": No such file or directory\n");
  ASSERT_EQ(dos::ChangeDir(dir.path() + "/nodir"), dos::kPathNotFound);
  EXPECT_EQ(Line(dos::kPathNotFound, ""),
            "COMPILE: cannot enter " + dir.path() + "/nodir: No such file or directory\n");
  testboard::WriteBytes(dir.path() + "/short", "ab");
  ASSERT_EQ(f.OpenRead(dir.path() + "/short"), dos::kOk);
  char buf[4];
  ASSERT_EQ(f.ReadExact(buf, sizeof buf), dos::kReadPastEnd);
  EXPECT_EQ(Line(dos::kReadPastEnd, ""),
            "COMPILE: cannot read " + dir.path() + "/short: the file ends early\n");
  ASSERT_EQ(dos::RenameFile(dir.path() + "/gone", dir.path() + "/to"), dos::kFileNotFound);
  EXPECT_EQ(Line(dos::kFileNotFound, ""), "COMPILE: cannot rename " + dir.path() + "/gone to " +
                                              dir.path() + "/to: No such file or directory\n");
}

}  // namespace
