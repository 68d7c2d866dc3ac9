// SPDX-License-Identifier: MIT
// Each program file carries its own settings block and no other: VL3 the
// ".vl3cfg" section, GETVL3 ".getvl3cfg", the tools neither.  A block
// another program's code pulled in would be a second copy the editor and
// the installer never write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/companion_config.h"
#include "config/config_block.h"
#include "platform/program_file/program_block.h"
#include "tests/testlib/board.h"

namespace {

TEST(ProgramSections, EachProgramCarriesOnlyItsOwnSettingsBlock) {
  struct Case {
    const char* program;
    bool vl3_block, getvl3_block;
  } cases[] = {
      {"vl3", true, false},      {"getvl3", false, true},    {"vl3conf", false, false},
      {"vl3show", false, false}, {"vl3watch", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string path = testboard::BuiltProgram(c.program);
    uint64_t at = 0;
    EXPECT_EQ(dos::FindProgramBlock(path, config::kConfigSection, sizeof(config::ConfigBlock), &at),
              c.vl3_block ? 0 : 100);
    EXPECT_EQ(dos::FindProgramBlock(path, config::kCompanionSection,
                                    sizeof(config::CompanionConfig), &at),
              c.getvl3_block ? 0 : 100);
  }
}

}  // namespace
