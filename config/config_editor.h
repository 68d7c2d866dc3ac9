// VL3's full-screen configuration editor.
#pragma once

namespace config {

// Edits Config in memory; Enter at the closing prompt runs the save
// sequence.  Returns with the whole screen as window, cleared.
void RunConfigEditor();

}  // namespace config
