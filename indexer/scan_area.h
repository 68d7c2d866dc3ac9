// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "indexer/opus_files.h"
#include "platform/bulk_read/read_ahead.h"

namespace indexer {

// Whether area n is scanned under IncludeAreas, ExcludeAreas and AreaList
// (its path aside).
bool AreaSelected(int area_no);

// Whether a message file that failed to open with rc is passed over (gone,
// no plain file, not readable) rather than ending the run.  The scan and
// the refresh of the last caller's mail go by the same rule.
bool OpenFailureSkips(uint16_t rc);

// Who a message in area n is personal mail for: the first user whose whole
// name is the addressee and who may read the area (with CheckPrivilege);
// 0 for nobody.  Recd aside.  The user table must be loaded.
int PersonalRecipient(int area_no, const MsgHeader& header);

// An area as the scan takes it: its number, its message path and the
// first number it examines.
struct AreaToScan {
  int area_no = 0;
  std::string path;
  int first_msg = 0;
  bool operator==(const AreaToScan&) const = default;
};

// The selected areas with a path as the area table holds them now, in
// ascending number: what ScanAreas scans.
std::vector<AreaToScan> AreasToScan();

// Workers reading ahead the areas a scan is expected to take, started
// before the run has the area table it will scan by (the areas of the
// index as it stands, while the user file is still being read).  The scan
// goes on with them only when its areas turn out to be exactly these;
// otherwise they are stopped and the scan starts afresh.  Expecting no
// areas, the workers are only started, and the scan gives them its areas.
class EarlyReadAhead {
 public:
  explicit EarlyReadAhead(std::vector<AreaToScan> expected);
  ~EarlyReadAhead();
  EarlyReadAhead(const EarlyReadAhead&) = delete;
  EarlyReadAhead& operator=(const EarlyReadAhead&) = delete;

 private:
  friend void ScanAreas(EarlyReadAhead* early);
  std::vector<AreaToScan> areas_;
  std::unique_ptr<dos::ReadAhead> ahead_;
};

// Scans every selected area with a path, in ascending number, from its
// HighMsg on; then turns MailCount into the number of entries.  The
// current directory is left in the last area scanned.  early, when given,
// is taken over if it reads the very areas to be scanned.
void ScanAreas(EarlyReadAhead* early = nullptr);

// Scans the current directory, which holds area area_no's messages, from
// first_msg up to the highest message number present, and stores that
// number in the area's HighMsg.  The cursor stands at the end of the
// area's line.  False, with nothing of the area kept, when the directory
// was removed under the scan.
bool ScanArea(int area_no, int first_msg);

// As ScanArea, with the listing and the headers taken from ahead's ticket
// when ahead is not null (the ticket's directory is the current one).
// area_path names the directory in a failure.
bool ScanAreaFrom(int area_no, int first_msg, dos::ReadAhead* ahead, int ticket,
                  const std::string& area_path);

// The message files of a directory's listing that a scan from first_msg
// opens, in ascending number (tagged with it), and the area's top number:
// the highest number among the names, 0 when there is none.
void PlanMessageReads(const std::vector<std::string>& names, int32_t first_msg,
                      dos::ReadPlan* plan);
// The same from a listing that kept only the names numbered (by
// MsgNumberFromName) at least first_msg, top being the highest number of
// all the names listed.
void PlanMessageReads(const dos::NameList& names, int32_t top, int32_t first_msg,
                      dos::ReadPlan* plan);

}  // namespace indexer
