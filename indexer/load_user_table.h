// SPDX-License-Identifier: MIT
#pragma once

namespace indexer {

// Fills UserTable and UserCount from UserFile + ".BBS" (opened from the
// current directory), or aborts with "User-File is Missing".
void LoadUserTable();

}  // namespace indexer
