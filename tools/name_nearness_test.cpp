// SPDX-License-Identifier: MIT
#include "tools/name_nearness.h"

#include <gtest/gtest.h>

namespace {

// Each kind of near miss, the nearest reason where several differences
// stand together, and addressees that are no near miss at all.
TEST(NearnessOf, NamesTheFarthestDifference) {
  using tools::NearMiss;
  struct Case {
    const char* addressee;
    const char* name;
    NearMiss kind;
    int letters;
  };
  const Case cases[] = {
      {"jane doe", "Jane Doe", NearMiss::kLetterCase, 0},
      {"JANE DOE", "Jane Doe", NearMiss::kLetterCase, 0},
      {"Jos\x82", "JOS\x90", NearMiss::kLetterCase, 0},  // é and É in code page 437
      {" Jane Doe", "Jane Doe", NearMiss::kBlanksAtEnds, 0},
      {"jane doe  ", "Jane Doe", NearMiss::kBlanksAtEnds, 0},
      {"Jane  Doe", "Jane Doe", NearMiss::kBlanksInside, 0},
      {"JaneDoe", "Jane Doe", NearMiss::kBlanksInside, 0},
      {" Jane Do e", "Jane Doe", NearMiss::kBlanksInside, 0},
      {"Jane Doe.", "Jane Doe", NearMiss::kPunctuationAtEnd, 0},
      {"jane doe ?!", "Jane Doe", NearMiss::kPunctuationAtEnd, 0},
      {"Jane Doe", "Jane Doe.", NearMiss::kPunctuationAtEnd, 0},
      {"Jane Do", "Jane Doe", NearMiss::kCutShort, 1},
      {"jane do.", "Jane Doe", NearMiss::kCutShort, 1},
      {"Jane", "Jane Doe", NearMiss::kCutShort, 3},
      {"Jane Does", "Jane Doe", NearMiss::kExtended, 1},
      {"Jane Doe Jr.", "Jane Doe", NearMiss::kExtended, 2},
      {"Jane Doe\x07", "Jane Doe", NearMiss::kExtended, 1},
      {"Bob", "Bobby", NearMiss::kCutShort, 2},
      // No near miss: the name itself, too far, other words, too short.
      {"Jane Doe", "Jane Doe", NearMiss::kNone, 0},
      {"Jan", "Jane Doe", NearMiss::kNone, 0},
      {"Jane Doe Smith", "Jane Doe", NearMiss::kNone, 0},
      {"John Roe", "Jane Doe", NearMiss::kNone, 0},
      {"Jane Dot", "Jane Doe", NearMiss::kNone, 0},
      {"Doe Jane", "Jane Doe", NearMiss::kNone, 0},
      {"Al", "Alf", NearMiss::kNone, 0},
      {"", "Jane Doe", NearMiss::kNone, 0},
      {"...", "..", NearMiss::kNone, 0},
      {"  ", " ", NearMiss::kNone, 0},
  };
  for (const Case& c : cases) {
    const tools::Nearness got = tools::NearnessOf(c.addressee, c.name);
    EXPECT_EQ(got, (tools::Nearness{c.kind, c.letters}))
        << '"' << c.addressee << "\" to \"" << c.name << "\": " << tools::NearMissText(got);
  }
  EXPECT_EQ(tools::NearMissText({NearMiss::kCutShort, 1}), "name cut short by 1 letter");
  EXPECT_EQ(tools::NearMissText({NearMiss::kExtended, 3}), "name extended by 3 letters");
}

}  // namespace
