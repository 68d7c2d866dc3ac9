// SPDX-License-Identifier: MIT
#include "tools/quoting_hint.h"

namespace tools {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string ShellEatenWarning(const config::Setting& setting, std::string_view value) {
  if (setting.kind != config::SettingKind::kPath) return {};
  if (value.size() < 3 || !IsLetter(value[0]) || value[1] != ':') return {};
  if (value[2] == '\\' || value[2] == '/') return {};
  const std::string name(setting.name);
  return name +
         ": no backslash after the drive letter, as when a shell ate the backslashes of an "
         "unquoted value; quote it: " +
         name + "='C:\\OPUS\\VL3'";
}

}  // namespace tools
