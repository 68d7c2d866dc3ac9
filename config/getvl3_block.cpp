#include "config/companion_config.h"

namespace config {

// The one definition of GETVL3's running block, the whole of its section.
[[gnu::section(".getvl3cfg"), gnu::used]] CompanionConfig Companion = MakeInitialCompanion();

}  // namespace config
