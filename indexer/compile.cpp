#include "indexer/indexer.h"

namespace indexer {

void InitIndexer() {}
void RunCompile() {}
void RunUpdate() {}

}  // namespace indexer
