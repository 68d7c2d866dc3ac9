// SPDX-License-Identifier: MIT
#include "config/config_block.h"

namespace config {

ConfigBlock InitialConfig() { return MakeInitialBlock(); }

// All 20 slots count: the length byte is 20 from the start and nothing is
// meant to change it, but a patched or damaged block must not hide areas
// that the editor shows in the list.
bool AreaInList(const ConfigBlock& block, int area) {
  for (char slot : block.AreaList.Slots())
    if (static_cast<uint8_t>(slot) == area) return true;
  return false;
}

}  // namespace config
