// SPDX-License-Identifier: MIT
#include "platform/process/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "platform/dos/dos_error.h"
#include "tests/testlib/board.h"

namespace dos {
namespace {

TEST(ChildProcess, ExitCodesSignalsAndReaping) {
  int a = 0, b = 0;
  ASSERT_EQ(StartChild("/bin/sh", {"-c", "exit 3"}, false, &a), kOk);
  ASSERT_EQ(StartChild("/bin/sh", {"-c", "kill -TERM $$"}, false, &b), kOk);
  ChildEnd ea = WaitForChild(a);
  EXPECT_EQ(ea.child, a);
  EXPECT_EQ(ea.exit_code, 3);
  EXPECT_EQ(ea.signal, 0);
  ChildEnd eb = WaitForChild(b);
  EXPECT_EQ(eb.signal, SIGTERM);

  std::vector<ChildEnd> ended;
  ReapEndedChildren(&ended);
  EXPECT_TRUE(ended.empty());
}

TEST(ChildProcess, NoTerminalInputAndAGroupOfItsOwn) {
  testboard::TempDir tmp;
  const std::string out = tmp.path() + "/out";
  int c = 0;
  // Standard input reads as empty; the child leads its own group.
  ASSERT_EQ(
      StartChild("/bin/sh",
                 {"-c", "read x; echo \"[$x]\" > " + out + "; cut -d' ' -f5 /proc/$$/stat >> " +
                            out + "; echo $$ >> " + out},
                 false, &c),
      kOk);
  EXPECT_EQ(WaitForChild(c).exit_code, 0);
  std::string text = testboard::ReadBytes(out);
  EXPECT_EQ(text.substr(0, 3), "[]\n");
  std::string rest = text.substr(3);
  size_t nl = rest.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(rest.substr(0, nl + 1), rest.substr(nl + 1)) << text;
}

TEST(ChildProcess, WhatCannotRunIsRefusedBeforeStarting) {
  testboard::TempDir tmp;
  testboard::WriteBytes(tmp.path() + "/vl3", "not a program");  // no execute bit
  testboard::WriteBytes(tmp.path() + "/GETVL3.EXE", std::string("MZ\x90\0", 4));
  chmod((tmp.path() + "/GETVL3.EXE").c_str(), 0755);
  int c = 0;
  for (const std::string& p :
       {tmp.path() + "/vl3", tmp.path() + "/GETVL3.EXE", tmp.path() + "/none", tmp.path()}) {
    EXPECT_FALSE(IsRunnableProgram(p)) << p;
    EXPECT_EQ(StartChild(p, {}, false, &c), kFileNotFound) << p;
  }
  EXPECT_TRUE(IsRunnableProgram("/bin/sh"));
  EXPECT_FALSE(OwnProgramDirectory().empty());
  EXPECT_NE(OwnProgramDirectory().back(), '/');
}

}  // namespace
}  // namespace dos
