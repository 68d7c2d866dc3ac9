// SPDX-License-Identifier: MIT
#include "config/companion_config.h"
#include "config/config_block.h"
#include "config/save_config.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/system.h"
#include "platform/program_file/program_block.h"

namespace config {

// Only the size names the block: this file must not refer to either
// program's block itself, or each program would carry the other's.
uint16_t WriteConfigToExe(const void* block, uint16_t size) {
  const char* section = nullptr;
  if (size == sizeof(ConfigBlock))
    section = kConfigSection;
  else if (size == sizeof(CompanionConfig))
    section = kCompanionSection;
  else
    return dos::kReadPastEnd;
  return dos::WriteProgramBlock(dos::Arg(0), section, block, size);
}

}  // namespace config
