// SPDX-License-Identifier: MIT
// The key decoder on any byte stream, as a terminal's keys and as plain
// standard input, through single keys and through line input.  The first
// byte picks the form; the end of the input must end the run (Ctrl-Break,
// 255), never hang it.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/terminal/keyboard.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FreshRun();
  const uint8_t mode = data[0];
  const std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode & 1)
    con::SetTerminalKeySourceForTest(keys);
  else
    con::SetKeySourceForTest(keys);

  size_t count = 0;
  const int code = Guarded([&] {
    if (mode & 2) {
      for (;;) {
        const size_t keep = mode >> 2;
        const std::string line = con::ReadLine(keep);
        Require(line.size() <= keep, "line input keeps at most what was asked");
        Require(++count <= keys.size() + 1, "every line takes a key");
      }
    }
    for (;;) {
      const int key = con::GetKey();
      Require(key >= 0 && key <= 255, "a key is a byte");
      // Two calls per byte at most: a key, and a scan code after a 0.
      Require(++count <= 2 * keys.size() + 2, "every key takes input");
    }
  });
  Require(code == 255, "the end of input ends the run as a break");
  return 0;
}
