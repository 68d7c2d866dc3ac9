// SPDX-License-Identifier: MIT
// In-process runs of the indexer's commands on a small board.
#pragma once
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_block.h"
#include "indexer/indexer.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/runtime.h"
#include "platform/dos/system.h"
#include "platform/terminal/console.h"
#include "shell/shell.h"
#include "tests/testlib/board.h"
#include "tests/testlib/fresh_process.h"
#include "tests/testlib/index_pair.h"

namespace indexer_test {

using testboard::Area;
using testboard::Decode;
using testboard::Index;
using testboard::Int16At;
using testboard::Key;
using testboard::Mail;

inline testboard::Message To(std::string_view to, uint16_t attribute = 0) {
  return testboard::MessageTo(to, attribute);
}

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    char buf[4096];
    saved_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(chdir(board.Host("OPUS").c_str()), 0);
    dos::ClearPathCache();
    config::Config = config::InitialConfig();
    testboard::ResetProcessState();
    SetArgs({"COMPILE"});
  }
  ~BoardTest() override {
    EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
    config::Config = config::InitialConfig();
    testboard::ResetProcessState();
  }

  static void SetArgs(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("vl3")};
    for (auto& a : args) argv.push_back(a.data());
    dos::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  }

  // InitIndexer, then the command; -1 when it returned, else the exit
  // code it ended with (Abort: 0, run-time error: the error code).
  int Run(void (*command)()) {
    int code = -1;
    try {
      indexer::InitIndexer();
      command();
    } catch (const rt::ProgramEnd& end) {
      code = end.code;
      error_site = rt::ErrorAddress.set ? rt::ErrorAddress.offset : 0;
      rt::ResetForTest();
    }
    end_dir = dos::GetCurrentDir();
    // Tests look at the files from the board's directory.
    EXPECT_EQ(chdir(board.Host("OPUS").c_str()), 0);
    return code;
  }

  Index ReadIndex() const {
    return Decode(board.ReadFile("OPUS/VL3_Data.BBS"), board.ReadFile("OPUS/VL3_USER.BBS"));
  }

  testboard::Board board;
  int error_site = 0;
  std::string end_dir;  // the current directory the command ended in

 private:
  std::string saved_cwd_;
};

}  // namespace indexer_test
