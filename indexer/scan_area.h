#pragma once
#include <cstdint>

namespace indexer {

// Whether area n is scanned under IncludeAreas, ExcludeAreas and AreaList
// (its path aside).
bool AreaSelected(int area_no);

// Scans every selected area with a path, in ascending number, from its
// HighMsg on; then turns MailCount into the number of entries.  The
// current directory is left in the last area scanned.
void ScanAreas();

// Scans the current directory, which holds area area_no's messages, from
// first_msg up to the highest message number present, and stores that
// number in the area's HighMsg.  The cursor stands at the end of the
// area's line.
void ScanArea(int area_no, int first_msg);

}  // namespace indexer
