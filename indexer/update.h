#pragma once

namespace indexer {

// The task letter of the last-caller file: the first character of the
// second argument as typed, 'R' without one.
char TaskLetter();

// Drops the last caller's entries whose messages now carry the Recd bit
// (only while CheckRcvdMail is on).  Aborts when the last-caller file is
// missing.  Ends in StartDir.
void RefreshLastCaller();

}  // namespace indexer
