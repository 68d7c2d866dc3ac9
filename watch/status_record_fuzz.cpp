// SPDX-License-Identifier: MIT
// The watcher's status record as any bytes (it lies in a directory others
// may write): read or refused, and what --status prints of it keeps to 80
// columns with no control byte.
#include <string>

#include "fuzz/fuzz_support.h"
#include "watch/status_record.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  watch::StatusRecord record;
  if (!watch::ParseStatusRecord(bytes, &record)) return 0;
  const std::string text = watch::DescribeStatusRecord(record);
  size_t column = 0;
  for (char c : text) {
    if (c == '\n') {
      column = 0;
      continue;
    }
    Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "no control byte");
    Require(++column <= 80, "within 80 columns");
  }
  return 0;
}
