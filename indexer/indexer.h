// The message-base indexer: COMPILE and UPDATE.
#pragma once

namespace indexer {

// Start of every command except GETMAIL, INSTALL and INSTALLB.
void InitIndexer();
void RunCompile();
void RunUpdate();

}  // namespace indexer
