// SPDX-License-Identifier: MIT
#include "config/config_block.h"

namespace config {

// The one definition of VL3's running block.  It is the whole of its
// section, which is how saving finds it in the program file.  constinit:
// the initial values must be the bytes of the file, not a start-up copy.
[[gnu::section(".vl3cfg"), gnu::used]] constinit ConfigBlock Config = MakeInitialBlock();

}  // namespace config
