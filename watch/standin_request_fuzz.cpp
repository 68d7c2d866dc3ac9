// SPDX-License-Identifier: MIT
// A stand-in's request file and a program's screen output, as any bytes:
// the request is taken or refused, never a word outside printable ASCII
// passed on; the answer a DOS screen is given never carries an escape or
// byte 26, and says its own length.  The stand-ins' block is set in place
// or not at all.
#include <string>

#include "fuzz/fuzz_support.h"
#include "watch/standin_block.h"
#include "watch/standin_request.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  watch::StandinRequest request;
  std::string why;
  if (watch::ParseRequest(bytes, &request, &why) == watch::RequestState::kWaiting) {
    const watch::RequestPlan plan = watch::PlanFor(request);
    for (const std::string& w : plan.args) {
      Require(!w.empty() && w.size() <= 64, "a word of a batch line");
      for (char c : w) Require(c > ' ' && c < 127, "printable words only");
    }
    Require(plan.line > ' ' && plan.line < 127, "a line letter");
    Require(plan.kind != watch::RequestPlan::kRefused || !plan.refusal.empty(), "a refusal says so");
  }
  for (bool screen : {false, true}) {
    const std::string text = watch::DosScreenText(bytes, screen);
    Require(text.size() <= watch::kMaxAnswerText, "the answer fits its length field");
    for (char c : text) Require(c != 27 && c != 26 && c != 0, "no escape, end of file or NUL");
    const std::string body = watch::AnswerBody(static_cast<int>(size), text);
    Require(body.size() == 11 + text.size(), "the head is 11 bytes");
    Require(std::stoul(body.substr(4, 5)) == text.size(), "the head says the length");
  }
  std::string com = bytes;
  const bool set = watch::SetStandinOutputPath(&com, "C:\\OPUS");
  Require(com.size() == bytes.size(), "the block is set in place");
  Require(set == watch::IsStandin(bytes), "only a stand-in is changed");
  Require(set || com == bytes, "anything else stays as it was");
  return 0;
}
