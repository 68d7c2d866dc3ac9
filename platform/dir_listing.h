// SPDX-License-Identifier: MIT
// Directory listing on an open directory, for the layer's own use: the
// directory search and the scan's workers list alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

// The plain files of the open directory dir_fd whose names match mask (a
// DOS wildcard, case-insensitive), in directory order.  dir_fd stays open.
// Returns 0 or a DOS code.
uint16_t ListPlainFilesAt(int dir_fd, const std::string& mask, std::vector<std::string>* names);

}  // namespace dos
