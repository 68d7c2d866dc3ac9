// SPDX-License-Identifier: MIT
#pragma once

namespace indexer {

// Fills AreaTable from the SYSTEM*.BBS files in SystemPath, which it
// leaves as the current directory.
void LoadAreaTable();

}  // namespace indexer
