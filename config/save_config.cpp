#include "config/save_config.h"

namespace config {

uint16_t WriteConfigToExe(const void*, uint16_t) { return 0; }
void ExportCompanionConfig() {}
void SaveSequence() {}
void InstallCompanionConfig() {}

}  // namespace config
