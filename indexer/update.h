// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace indexer {

// The task letter of the last-caller file: the first character of the
// second argument as typed, 'R' without one.
char TaskLetter();

// Drops the last caller's entries whose messages now carry the Recd bit
// (only while CheckRcvdMail is on).  Aborts when the last-caller file is
// missing.  Ends in StartDir.
void RefreshLastCaller();

// The user of the last-caller record by whole name (the later of two with
// the same name), 0 when there is none.
int LastCallerNo(const uint8_t* last_caller_record);

// Drops the mail read back and the areas stored with it, and reads the
// areas from the board's area files again, so that the scan that follows
// indexes the whole board as COMPILE does.  Used when the mail read back
// can no longer be trusted to belong to the users it names.
void RebuildFromBoard();

}  // namespace indexer
