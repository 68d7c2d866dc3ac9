// SPDX-License-Identifier: MIT
// The message-base indexer: COMPILE and UPDATE.
#pragma once

namespace indexer {

// Start of every command except GETMAIL, INSTALL and INSTALLB: remembers
// the start directory, empties AbortMessage and the tables.
void InitIndexer();
void RunCompile();
void RunUpdate();

// "COMPILING" or "UPDATING" beside the start-up box, then the output
// window (columns 1 to 60, rows 4 to 25) in white.
void ShowHeading(const char* word);

}  // namespace indexer
