#include "config/config_editor.h"

namespace config {

void RunConfigEditor() {}

}  // namespace config
