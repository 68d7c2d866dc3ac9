// SPDX-License-Identifier: MIT
#include "indexer/scan_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indexer/opus_files.h"

namespace {

// The plan from a listing that kept only the names numbered at least the
// first one examined is the plan from the whole listing: the same files in
// the same order, and the same top.
TEST(PlanMessageReads, FromTheNamesKeptIsThePlanFromAll) {
  const std::vector<std::string> names = {
      "5.MSG",   "12.msg", "0012.MSG", "12.MSG",  "3.msg", "9998.MSG",  "9999.MSG", "x.MSG",
      "007.MSG", "40.MsG", "40.msg",   "100.MSG", "2.MSG", "65536.MSG", "1.MSG",    "13.mSg",
      "13.MSG",  "14.msg", "0014.MSG", "6.MSG",   ".MSG",  "9997.msg"};
  for (int32_t first : {-3, 0, 1, 2, 6, 12, 13, 14, 41, 9998, 9999, 10000}) {
    dos::ReadPlan whole;
    indexer::PlanMessageReads(names, first, &whole);
    dos::NameList kept;
    int32_t top = 0;
    for (const std::string& name : names) {
      const int n = indexer::MsgNumberFromName(name);
      if (n > top) top = n;
      if (n >= first) kept.push_back(name);
    }
    dos::ReadPlan plan;
    indexer::PlanMessageReads(kept, top, first, &plan);
    EXPECT_EQ(plan.summary, whole.summary) << first;
    EXPECT_EQ(plan.tags, whole.tags) << first;
    ASSERT_EQ(plan.files.size(), whole.files.size()) << first;
    for (size_t k = 0; k < plan.files.size(); ++k)
      EXPECT_EQ(std::string(kept[plan.files[k]]), names[whole.files[k]]) << first;
  }
}

}  // namespace
