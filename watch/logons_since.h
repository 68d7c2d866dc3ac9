// SPDX-License-Identifier: MIT
// Which lines had a logon that the index has not caught up with, from the
// board's own files, for a watcher that starts after one that was gone
// before it could run those lines' UPDATEs.
//
// The board writes a line's last-caller file when a caller logs on (and
// again with the call's record as the caller leaves); UPDATE and COMPILE
// rewrite both index files in full.  So a line whose last-caller file was
// written no earlier than the index pair (the older of its two files) had
// a caller whose read mail the index may still list: that line gets its
// UPDATE n, which drops it.  A file written in the same clock tick as the
// index counts as later: one UPDATE too many drops nothing wrongly.
#pragma once
#include <string>
#include <vector>

#include "watch/board_layout.h"

namespace watch {

// Those lines, the earliest logon first; none when the index files are
// missing (COMPILE then builds them from the board as it is).
std::vector<char> LogonsSinceIndex(const std::string& start_dir, const BoardLayout& layout);

}  // namespace watch
