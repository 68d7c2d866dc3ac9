// SPDX-License-Identifier: MIT
#include "config/settings.h"

#include <algorithm>
#include <cstring>

namespace config {

namespace {

const uint8_t* At(const Place& p, const void* block) {
  return static_cast<const uint8_t*>(block) + p.offset;
}
uint8_t* At(const Place& p, void* block) { return static_cast<uint8_t*>(block) + p.offset; }

}  // namespace

std::vector<const Setting*> SettingsOf(Program program) {
  std::vector<const Setting*> settings;
  for (const Setting& s : kSettings)
    if (s.In(program).Present()) settings.push_back(&s);
  std::sort(settings.begin(), settings.end(), [program](const Setting* a, const Setting* b) {
    return a->In(program).offset < b->In(program).offset;
  });
  return settings;
}

std::string SettingText(const Place& place, const void* block) {
  const uint8_t* field = At(place, block);
  const size_t length = std::min<size_t>(field[0], static_cast<size_t>(place.capacity));
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

void SetSettingText(const Place& place, void* block, std::string_view value) {
  uint8_t* field = At(place, block);
  const size_t length = std::min(value.size(), static_cast<size_t>(place.capacity));
  if (length > 0) std::memcpy(field + 1, value.data(), length);
  field[0] = static_cast<uint8_t>(length);
}

uint8_t SettingByte(const Place& place, const void* block) { return *At(place, block); }

void SetSettingByte(const Place& place, void* block, uint8_t value) { *At(place, block) = value; }

void CopySharedSettings(Program from, const void* from_block, Program to, void* to_block) {
  for (const Setting& s : kSettings) {
    const Place& source = s.In(from);
    const Place& target = s.In(to);
    if (!source.Present() || !target.Present()) continue;
    if (target.IsText())
      SetSettingText(target, to_block, SettingText(source, from_block));
    else
      SetSettingByte(target, to_block, SettingByte(source, from_block));
  }
}

}  // namespace config
