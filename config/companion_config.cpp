// SPDX-License-Identifier: MIT
#include "config/companion_config.h"

namespace config {

CompanionConfig InitialCompanion() { return MakeInitialCompanion(); }

// The bytes after each cut path are those of GETVL3 as shipped.
CompanionConfig CompanionFrom(const ConfigBlock& b) {
  CompanionConfig c = MakeInitialCompanion();
  CopySharedSettings(Program::kVl3, &b, Program::kGetvl3, &c);
  return c;
}

}  // namespace config
