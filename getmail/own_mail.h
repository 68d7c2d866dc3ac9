// SPDX-License-Identifier: MIT
// The caller's own mail.  The user index finds a caller by a 12-byte key,
// which users who share their first 12 letters have in common, and an
// index entry names a message file by number, which the sysop's
// maintenance may since have given to another message.  So before
// anything is listed, every entry's message header is read and the entry
// is kept only when the message is addressed to the caller's whole name
// or to All-Users; no other person's private message is ever listed or
// shown.
#pragma once
#include <string_view>

#include "getmail/caller_lookup.h"
#include "indexer/opus_files.h"

namespace getmail {

enum class Addressee { kCaller, kAllUsers, kOther };

// Whose message a header says it is, for the caller of this whole name.
Addressee AddresseeOf(const indexer::MsgHeader& header, std::string_view caller_name);

// Makes caller->Mail the caller's own mail: of the candidates' records the
// first that holds a message addressed to the caller (else the first that
// holds nobody else's, else the first record), with only the entries whose
// message is the caller's or All-Users mail, in their order.  An entry whose file is gone, not
// readable by its permissions or behind a path that leads nowhere, or is too short to name its
// addressee, cannot be shown to be the caller's and is left out too; an I/O error on it ends the
// run (LoadMessageBlock).  MsgCount becomes the number kept. With texts, caller->Texts gets the
// first 2048 bytes of each kept message; otherwise only the header is read.  True when anything is
// left.
bool KeepOwnMail(bool with_texts, CallerMail* caller);

}  // namespace getmail
