#include "config/config_block.h"

namespace config {


ConfigBlock InitialConfig() { return MakeInitialBlock(); }

bool AreaInList(const ConfigBlock& block, int area) {
  for (size_t i = 0; i < block.AreaList.Length(); ++i)
    if (static_cast<uint8_t>(block.AreaList.chars[i]) == area) return true;
  return false;
}

}  // namespace config
