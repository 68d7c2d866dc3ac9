// SPDX-License-Identifier: MIT
#include "platform/dos/runtime.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

std::string trail;
rt::ExitHandler first_replaced = nullptr;

void Older() { trail += "older;"; }
void Chaining() {
  trail += "chaining;";
  rt::SetExitHandler(first_replaced);
}
void Final() { trail += "final;"; }
void Failing() {
  trail += "failing;";
  rt::RunError(101, 0x123);
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::ResetForTest();
    trail.clear();
  }
  void TearDown() override { rt::ResetForTest(); }
};

TEST_F(RuntimeTest, HandlersRunNewestFirstAndChainOnlyWhenReRegistered) {
  rt::SetExitHandler(Older);
  first_replaced = rt::SetExitHandler(Chaining);
  EXPECT_EQ(rt::RunProgram([] { rt::EndProgram(7); }), 7);
  EXPECT_EQ(trail, "chaining;older;");

  rt::ResetForTest();
  trail.clear();
  rt::SetExitHandler(Older);
  rt::SetExitHandler(Final);  // does not hand on
  EXPECT_EQ(rt::RunProgram([] {}), 0);
  EXPECT_EQ(trail, "final;");
}

TEST_F(RuntimeTest, RunErrorSetsCodeAndAddress) {
  rt::SetExitHandler(Final);
  EXPECT_EQ(rt::RunProgram([] { rt::Strict(5, 0x234); }), 5);
  EXPECT_TRUE(rt::ErrorAddress.set);
  EXPECT_EQ(rt::RuntimeErrorText(), "Runtime error 005 at 0002:0234.");
  EXPECT_EQ(trail, "final;");
}

TEST_F(RuntimeTest, AFailingHandlerLeavesItsCode) {
  rt::SetExitHandler(Failing);
  EXPECT_EQ(rt::RunProgram([] { rt::EndProgram(0); }), 101);
  EXPECT_EQ(trail, "failing;");
}

// A failure that ends with 0 keeps its 0 for the handlers (the log) and
// for a run without VL3_STRICT_EXIT=1; with it, the process fails with the
// failure's own code, unless a handler failed after it.
TEST_F(RuntimeTest, AFailedEndingGivesItsCodeOnlyUnderStrictExit) {
  struct Case {
    const char* strict;  // nullptr: unset
    void (*body)();
    rt::ExitHandler handler;
    int run_code, process_code;
  };
  const auto failed = [] { rt::EndFailed(rt::kStrictAbort); };
  const auto normal = [] { rt::EndProgram(0); };
  const Case cases[] = {
      {nullptr, failed, Final, 0, 0}, {"0", failed, Final, 0, 0},
      {"yes", failed, Final, 0, 0},   {"1", failed, Final, 0, rt::kStrictAbort},
      {"1", normal, Final, 0, 0},     {"1", failed, Failing, 101, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strict == nullptr ? "unset" : c.strict);
    rt::ResetForTest();
    if (c.strict == nullptr)
      unsetenv("VL3_STRICT_EXIT");
    else
      setenv("VL3_STRICT_EXIT", c.strict, 1);
    rt::SetExitHandler(c.handler);
    const int code = rt::RunProgram(c.body);
    EXPECT_EQ(code, c.run_code);
    EXPECT_EQ(rt::ExitCode, c.run_code);
    EXPECT_EQ(rt::StrictExit(code), c.process_code);
  }
  unsetenv("VL3_STRICT_EXIT");
}

TEST_F(RuntimeTest, AStrayExceptionStillRunsTheHandlers) {
  rt::SetExitHandler(Final);
  EXPECT_EQ(rt::RunProgram([] { throw 42; }), 217);
  EXPECT_TRUE(rt::ErrorAddress.set);
  EXPECT_EQ(trail, "final;");
}

TEST_F(RuntimeTest, BreakTakesEffectAtTheNextCheck) {
  static std::string written;
  written.clear();
  rt::EndHooks hooks;
  hooks.write_text = [](const std::string& s) { written += s; };
  rt::SetEndHooks(hooks);
  rt::SetExitHandler(Final);
  int code = rt::RunProgram([] {
    rt::CheckBreak();  // nothing pending
    trail += "body;";
    rt::RequestBreak();
    rt::CheckBreak();
    trail += "not reached;";
  });
  rt::SetEndHooks(rt::EndHooks{});
  EXPECT_EQ(code, 255);
  EXPECT_EQ(trail, "body;final;");
  EXPECT_EQ(written, "^C\r\n");
  EXPECT_FALSE(rt::ErrorAddress.set);
}

}  // namespace
