#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/read_ahead.h"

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

// As ScanArea, with the listing and the headers taken from ahead's ticket
// when ahead is not null (the ticket's directory is the current one).
void ScanAreaFrom(int area_no, int first_msg, dos::ReadAhead* ahead, int ticket);

// The message files of a directory's listing that a scan from first_msg
// opens, in ascending number (tagged with it), and the area's top number:
// the highest number among the names, 0 when there is none.
void PlanMessageReads(const std::vector<std::string>& names, int32_t first_msg,
                      dos::ReadPlan* plan);

}  // namespace indexer
