// SPDX-License-Identifier: MIT
// How a path typed into the editor is stored: the settings hold names
// without extension, in capitals.
#pragma once
#include <string>

namespace config {

// The typed text upper-cased (a to z only), with a trailing ".BBS" cut
// off; a directory that merely ends in BBS keeps its name.
std::string StoredPath(std::string typed);

}  // namespace config
