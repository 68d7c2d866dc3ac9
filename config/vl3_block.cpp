#include "config/config_block.h"

namespace config {

// The one definition of VL3's running block.  It is the whole of its
// section, which is how saving finds it in the program file.
[[gnu::section(".vl3cfg"), gnu::used]] ConfigBlock Config = MakeInitialBlock();

}  // namespace config
