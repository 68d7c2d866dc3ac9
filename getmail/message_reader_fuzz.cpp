// SPDX-License-Identifier: MIT
// The message reader on any message file: the block, the cleaning pass,
// the end of the text and the blanking of control bytes.  What a message
// brings into the message-text file (sender, subject, date, text) never
// holds a byte below 0x20 other than CR, LF and TAB in the text, and none
// at all in the one-line header fields; bytes after a field's NUL never
// show.  Everything around it is the fixed frame of the block.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "getmail/display_codes.h"
#include "getmail/message_reader.h"
#include "indexer/opus_files.h"

using namespace fuzzsupport;
using getmail::MessageBlock;

namespace {

bool Inert(uint8_t c) { return c >= 0x20 || c == '\r' || c == '\n' || c == '\t'; }

getmail::Settings FuzzSettings() {
  getmail::Settings s;
  s.LinkFile = "C:\\OPUS\\MISC\\SHOWFILE";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const getmail::Settings settings = FuzzSettings();
  MessageBlock blank;
  blank.fill(' ');
  // The frame with every field blank and no text.
  static const std::string frame = getmail::MessageEntry(blank, 7, 12, "", settings);
  static const std::string tail =
      std::string(getmail::kCrLf) + "\n\r" + getmail::ColourCode(0x83) + "More [Y,n] " +
      getmail::AnswerCode("YN") + "\n\r" + std::string(getmail::kIfNCode) +
      getmail::ShowCode(settings.LinkFile) + std::string(getmail::kCrLf);
  static const size_t head = frame.size() - tail.size();

  MessageBlock block = blank;
  std::memcpy(block.data(), data, std::min(size, block.size()));

  MessageBlock cleaned = block;
  getmail::CleanBlock(&cleaned);
  const int end = getmail::TextEnd(cleaned);
  Require(end >= static_cast<int>(getmail::kTextStart) - 1 &&
              end <= static_cast<int>(getmail::kBlockSize),
          "the end of the text lies in the text region or just before it");
  for (uint8_t c : cleaned)
    Require(c != 0x00 && c != 0x1A && c != 0x8D, "the cleaning pass leaves no NUL, 0x1A, 0x8D");

  const std::string out = getmail::MessageEntry(block, 7, 12, "", settings);
  Require(out.size() >= frame.size(), "the frame is always written");
  // The head: the frame, except where a field shows the message's bytes.
  for (size_t i = 0; i < head; ++i) {
    const auto got = static_cast<uint8_t>(out[i]);
    const auto want = static_cast<uint8_t>(frame[i]);
    if (got == want) continue;
    Require(want == ' ' && got >= 0x20, "a header field is one line of inert bytes");
  }
  // Leftovers after a field's NUL change nothing: the block reads as if
  // they were zeros.
  MessageBlock zeroed = block;
  for (const auto& [offset, width] :
       {std::pair<size_t, size_t>{0, 36}, {36, 36}, {72, 72}, {144, 20}})
    indexer::ClearAfterNul(zeroed.data() + offset, width);
  Require(getmail::MessageEntry(zeroed, 7, 12, "", settings) == out,
          "bytes after a NUL are never shown");
  Require(out.compare(out.size() - tail.size(), tail.size(), tail) == 0,
          "the prompt closes the block");
  const size_t text = out.size() - frame.size();
  Require(text <= getmail::kBlockSize - getmail::kTextStart + 1, "at most 1858 bytes of text");
  for (size_t i = head; i < head + text; ++i)
    Require(Inert(static_cast<uint8_t>(out[i])), "the text shows only inert bytes");
  return 0;
}
