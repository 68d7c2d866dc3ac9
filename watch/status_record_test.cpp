// SPDX-License-Identifier: MIT
#include "watch/status_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos_path.h"
#include "tests/testlib/board.h"
#include "watch/scheduler.h"

namespace watch {
namespace {

namespace fs = std::filesystem;

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

StatusRecord Sample() {
  StatusRecord r;
  r.pid = 4242;
  r.since = "2027-01-01 12:00:00";
  r.last = "line 1: vl3 UPDATE 1: exit 0, 40 ms";
  r.lines = {'R', '1'};
  r.reports['R'] = {"2027-01-01 12:00:01", "exit 0, 12 ms"};
  r.reports['1'] = {"2027-01-01 12:00:02", "failed, exit 7, 3 ms"};
  r.updates['1'] = {"2027-01-01 12:00:03", "exit 0, 40 ms"};
  r.updates[kNoLine] = {"2027-01-01 12:00:00", "exit 0, 30 ms"};
  return r;
}

TEST(StatusRecord, ReadBackAsWrittenAndShownRowByRow) {
  StatusRecord back;
  ASSERT_TRUE(ParseStatusRecord(FormatStatusRecord(Sample()), &back));
  EXPECT_EQ(back, Sample());
  EXPECT_EQ(DescribeStatusRecord(back),
            "line R  report  2027-01-01 12:00:01  exit 0, 12 ms\n"
            "        UPDATE  none yet\n"
            "line 1  report  2027-01-01 12:00:02  failed, exit 7, 3 ms\n"
            "        UPDATE  2027-01-01 12:00:03  exit 0, 40 ms\n"
            "no line UPDATE  2027-01-01 12:00:00  exit 0, 30 ms\n"
            "COMPILE         none yet\n"
            "last: line 1: vl3 UPDATE 1: exit 0, 40 ms\n");
}

TEST(StatusRecord, WhatAFileSaysIsCheckedAndMadePrintable) {
  StatusRecord r;
  EXPECT_FALSE(ParseStatusRecord("", &r));
  EXPECT_FALSE(ParseStatusRecord("pid 1\n", &r));  // no header
  ASSERT_TRUE(
      ParseStatusRecord("vl3watch status 1\n"
                        "pid 99999999999999\n"
                        "since yesterday\n"
                        "lines R?G1\x1b"
                        "1\n"
                        "report 1 2027-01-01 12:00:0x exit 0\n"
                        "report G 2027-01-01 12:00:01 exit 0\n"
                        "update 2 2027-01-01 12:00:01 \x1b[2J" +
                            std::string(500, 'x') +
                            "\n"
                            "last \x07\x9b"
                            "1m\n",
                        &r));
  EXPECT_EQ(r.since, "");
  EXPECT_EQ(r.lines, (std::vector<char>{'R', '1'}));
  EXPECT_TRUE(r.reports.empty());  // a bad time, a line that is no line
  EXPECT_EQ(r.updates['2'].result.substr(0, 5), "^[[2J");
  EXPECT_LT(r.updates['2'].result.size(), 260u);
  EXPECT_EQ(r.last.substr(0, 2), "^G");
  // Every row within 80 columns, however long a result.
  std::istringstream rows(DescribeStatusRecord(r));
  for (std::string row; std::getline(rows, row);) {
    EXPECT_LE(row.size(), 80u) << row;
    for (char c : row) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << row;
  }
}

TEST(StatusRecord, WrittenInOneStepNeverThroughALink) {
  testboard::TempDir dir;
  dos::ClearPathCache();
  const std::string target = dir.path() + "/target";
  WriteHostFile(target, "not the watcher's");
  fs::create_symlink(target, dir.path() + "/" + kStatusFile);
  // Left by a watcher killed while it wrote, and a link at that.
  fs::create_symlink(target, dir.path() + "/" + kStatusShadow);
  ASSERT_EQ(WriteStatusFile(dir.path(), Sample()), 0);
  EXPECT_EQ(ReadHostFile(target), "not the watcher's");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() + "/" + kStatusFile)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() + "/" + kStatusShadow)));
  StatusRecord back;
  ASSERT_EQ(ReadStatusFile(dir.path(), &back), 0);
  EXPECT_EQ(back, Sample());
  WriteHostFile(dir.path() + "/" + kStatusFile, "not a record");
  dos::ClearPathCache();
  EXPECT_EQ(ReadStatusFile(dir.path(), &back), 13);
}

}  // namespace
}  // namespace watch
