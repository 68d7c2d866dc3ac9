// SPDX-License-Identifier: MIT
// Directory listing on an open directory, for the layer's own use: the
// directory search and the scan's workers list alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_dir.h"

namespace dos {

// The plain files of the open directory dir_fd whose names match mask (a
// DOS wildcard, case-insensitive), in directory order.  dir_fd stays open.
// Returns 0 or a DOS code.
uint16_t ListPlainFilesAt(int dir_fd, const std::string& mask, std::vector<std::string>* names);

// As ListNumberedFiles, on the open directory dir_fd.  number may be
// null: then every name is kept, and *top is 0.
uint16_t ListNumberedFilesAt(int dir_fd, const std::string& mask, NameNumber number, int32_t least,
                             NameList* names, int32_t* top);

}  // namespace dos
