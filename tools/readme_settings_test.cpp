// SPDX-License-Identifier: MIT
// The README's table of settings lists every setting, in the order of
// vl3's block, with the value of a freshly installed vl3 and getvl3 and
// the editor's label, as the programs themselves have them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/conf_fields.h"

namespace tools {
namespace {

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::istringstream in(row.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) {
    const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    cells.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
  }
  return cells;
}

// A value as the table writes it: texts in backticks, "-" where the
// program has no such setting.
std::string Shown(const ProgramSettings& program, const config::Setting& s) {
  if (!s.In(program.kind).Present()) return "-";
  const std::string value = SettingValue(program, s);
  if (s.kind == config::SettingKind::kAreaList) return value.empty() ? "(empty)" : value;
  if (s.kind == config::SettingKind::kTitle || s.kind == config::SettingKind::kPath)
    return "`" + value + "`";
  return value;
}

TEST(ReadmeSettings, TheTableIsTheProgramsOwn) {
  std::ifstream in(std::string(VL3_SOURCE_DIR) + "/README.md");
  std::string line;
  std::vector<std::vector<std::string>> rows;
  bool in_section = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Settings";
    if (in_section && line.rfind("| `", 0) == 0) rows.push_back(Cells(line));
  }
  ProgramSettings vl3, getvl3;
  vl3.kind = ProgramKind::kVl3;
  vl3.vl3 = config::MakeInitialBlock();
  getvl3.kind = ProgramKind::kGetvl3;
  getvl3.getvl3 = config::MakeInitialCompanion();

  ASSERT_EQ(rows.size(), config::kSettingCount);
  for (size_t i = 0; i < rows.size(); ++i) {
    const config::Setting& s = config::kSettings[i];
    SCOPED_TRACE(std::string(s.name));
    ASSERT_GE(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], "`" + std::string(s.name) + "`");
    EXPECT_EQ(rows[i][1], Shown(vl3, s));
    EXPECT_EQ(rows[i][2], Shown(getvl3, s));
    std::string label(s.label);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    EXPECT_EQ(rows[i][3], s.kind == config::SettingKind::kTitle ? "(not settable)" : label);
    EXPECT_FALSE(rows[i][4].empty());
  }
}

}  // namespace
}  // namespace tools
