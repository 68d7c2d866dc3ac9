// SPDX-License-Identifier: MIT
#include "config/companion_config.h"

namespace config {

// The one definition of GETVL3's running block, the whole of its section,
// with its initial values in the file (constinit).
[[gnu::section(".getvl3cfg"), gnu::used]] constinit CompanionConfig Companion =
    MakeInitialCompanion();

}  // namespace config
