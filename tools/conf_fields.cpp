// SPDX-License-Identifier: MIT
#include "tools/conf_fields.h"

#include <cstring>
#include <utility>

#include "config/entry_number.h"
#include "config/path_entry.h"
#include "platform/dos/ascii_case.h"
#include "platform/program_file/program_block.h"
#include "platform/terminal/cp437.h"
#include "tools/display_render.h"
#include "tools/pc_colours.h"

namespace tools {

namespace {

using config::Place;
using config::Setting;
using config::SettingKind;

constexpr auto kAreaSlots = static_cast<size_t>(config::SettingNamed("AreaList").vl3.capacity);
constexpr long kLowestArea = 1, kHighestArea = 99;
constexpr long kLowestColour = 128, kHighestColour = 255;

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

// The slots' area numbers in slot order; codes outside 1..99 name no
// area and are left out, as the indexer ignores them.
std::string AreaListText(const uint8_t* slots) {
  std::string s;
  for (size_t i = 0; i < kAreaSlots; ++i) {
    const uint8_t code = slots[i];
    if (code < kLowestArea || code > kHighestArea) continue;
    if (!s.empty()) s += ',';
    s += std::to_string(code);
  }
  return s;
}

// The slots of AreaList: the characters after its length byte, which
// stays as it is.
const uint8_t* SlotsOf(const void* block, const Place& p) {
  return static_cast<const uint8_t*>(block) + p.offset + 1;
}
uint8_t* SlotsOf(void* block, const Place& p) {
  return static_cast<uint8_t*>(block) + p.offset + 1;
}

// The value with what a sysop should know about it: a byte the editor
// would never store, a colour's name.
std::string DescribedValue(const ProgramSettings& settings, const Setting& s) {
  const Place& p = s.In(settings.kind);
  const uint8_t byte = p.IsText() ? 0 : config::SettingByte(p, settings.Block());
  switch (s.kind) {
    case SettingKind::kFlag:
      if (byte > 1) return "yes (stored as " + std::to_string(byte) + ")";
      break;
    case SettingKind::kFormat:
      if (byte < 1 || byte > 4) return std::to_string(byte) + " (not a format)";
      break;
    case SettingKind::kColour:
      if (byte < kLowestColour) return std::to_string(byte) + " (not a colour)";
      return std::to_string(byte) + " " + DescribeAttribute(byte);
    default: break;
  }
  return SettingValue(settings, s);
}

// The editor's label without the blanks that pad it on the screen.
std::string_view ShownLabel(const Setting& s) {
  std::string_view label = s.label;
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

std::string Line(const ProgramSettings& settings, const Setting& s) {
  return std::string(s.name) + " = " + DescribedValue(settings, s) + "   (" +
         std::string(ShownLabel(s)) + ")";
}

bool ParseNumber(std::string_view value, long low, long high, long* out, std::string* error) {
  long n = 0;
  if (!config::ConvertEntryNumber(value, &n)) {
    *error = "\"" + SafeText(value) + "\" is not a number (decimal, or $ and hex digits)";
    return false;
  }
  if (n < low || n > high) {
    *error = std::to_string(n) + " is outside " + std::to_string(low) + ".." + std::to_string(high);
    return false;
  }
  *out = n;
  return true;
}

bool ParseFlag(std::string_view value, uint8_t* out, std::string* error) {
  static const char* const kOn[] = {"yes", "on", "1"};
  static const char* const kOff[] = {"no", "off", "0"};
  for (const char* w : kOn)
    if (dos::SameIgnoringAsciiCase(value, w)) return *out = 1, true;
  for (const char* w : kOff)
    if (dos::SameIgnoringAsciiCase(value, w)) return *out = 0, true;
  *error = "\"" + SafeText(value) + "\" is not yes/no/on/off/1/0";
  return false;
}

// The editor's area screen: + fills the first empty slot, - empties every
// slot that holds the number.  A plain list replaces the slots in order.
bool ApplyAreaList(uint8_t* list, std::string_view value, std::string* error) {
  long n = 0;
  if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
    if (!ParseNumber(value.substr(1), kLowestArea, kHighestArea, &n, error)) return false;
    if (value[0] == '-') {
      for (size_t i = 0; i < kAreaSlots; ++i)
        if (list[i] == n) list[i] = 0;
      return true;
    }
    for (size_t i = 0; i < kAreaSlots; ++i) {
      if (list[i] == 0) {
        list[i] = static_cast<uint8_t>(n);
        return true;
      }
    }
    *error = "all 20 slots are taken";
    return false;
  }
  uint8_t slots[kAreaSlots] = {};
  size_t used = 0;
  if (!Trim(value).empty()) {
    size_t from = 0;
    for (;;) {
      const size_t comma = value.find(',', from);
      const std::string item = Trim(value.substr(
          from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
      if (used == kAreaSlots) {
        *error = "at most 20 areas";
        return false;
      }
      if (!ParseNumber(item, kLowestArea, kHighestArea, &n, error)) return false;
      slots[used++] = static_cast<uint8_t>(n);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  // The length byte stays as it is: the slots are changed in place.
  std::memcpy(list, slots, kAreaSlots);
  return true;
}

}  // namespace

bool ToCp437(std::string_view utf8, std::string* out, std::string* bad) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) {
        *bad = "control character " + SafeGlyph(b);
        return false;
      }
      out->push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t cp = len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
    bool valid = len != 0 && i + len <= utf8.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const auto c = static_cast<uint8_t>(utf8[i + k]);
      valid = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    const int byte = valid ? con::Cp437FromCodePoint(cp) : -1;
    if (byte < 0x20) {
      *bad = valid ? "a character that code page 437 lacks" : "bytes that are not UTF-8";
      return false;
    }
    out->push_back(static_cast<char>(byte));
    i += len;
  }
  return true;
}

std::string_view ProgramName(ProgramKind kind) {
  return kind == ProgramKind::kVl3 ? "vl3" : "getvl3";
}

bool StorePathEntry(std::string_view typed, size_t capacity, std::string* stored,
                    std::string* error) {
  std::string value, bad;
  if (!ToCp437(typed, &value, &bad)) {
    *error = "the path holds " + bad;
    return false;
  }
  if (value.size() < 2) {
    *error = "a path needs at least 2 characters";
    return false;
  }
  value = config::StoredPath(std::move(value));
  if (value.size() > capacity) {
    *error = "the path has " + std::to_string(value.size()) + " characters, at most " +
             std::to_string(capacity) + " fit";
    return false;
  }
  *stored = value;
  return true;
}

uint16_t LoadProgramSettings(const std::string& host_path, ProgramSettings* settings) {
  ProgramSettings s;
  uint16_t rc = dos::ReadProgramBlock(host_path, config::kConfigSection, &s.vl3, sizeof s.vl3);
  if (rc == 0) {
    s.kind = ProgramKind::kVl3;
  } else if (rc == 100) {
    rc = dos::ReadProgramBlock(host_path, config::kCompanionSection, &s.getvl3, sizeof s.getvl3);
    s.kind = ProgramKind::kGetvl3;
  }
  if (rc == 0) *settings = s;
  return rc;
}

uint16_t SaveProgramSettings(const std::string& host_path, const ProgramSettings& settings) {
  if (settings.kind == ProgramKind::kVl3)
    return dos::WriteProgramBlock(host_path, config::kConfigSection, &settings.vl3,
                                  sizeof settings.vl3);
  return dos::WriteProgramBlock(host_path, config::kCompanionSection, &settings.getvl3,
                                sizeof settings.getvl3);
}

bool SameSettings(const ProgramSettings& a, const ProgramSettings& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ProgramKind::kVl3) return std::memcmp(&a.vl3, &b.vl3, sizeof a.vl3) == 0;
  return std::memcmp(&a.getvl3, &b.getvl3, sizeof a.getvl3) == 0;
}

ProgramSettings InitialSettings(ProgramKind kind) {
  ProgramSettings s;
  s.kind = kind;
  s.vl3 = config::MakeInitialBlock();
  s.getvl3 = config::MakeInitialCompanion();
  return s;
}

const void* ProgramSettings::Block() const {
  return kind == ProgramKind::kVl3 ? static_cast<const void*>(&vl3) : &getvl3;
}
void* ProgramSettings::Block() {
  return kind == ProgramKind::kVl3 ? static_cast<void*>(&vl3) : &getvl3;
}

const Setting* FindSettingOf(ProgramKind kind, std::string_view name) {
  for (const Setting& s : config::kSettings)
    if (s.In(kind).Present() && dos::SameIgnoringAsciiCase(name, s.name)) return &s;
  return nullptr;
}

std::string SettingValue(const ProgramSettings& settings, const Setting& s) {
  const Place& p = s.In(settings.kind);
  switch (s.kind) {
    case SettingKind::kTitle:
    case SettingKind::kPath: return SafeText(config::SettingText(p, settings.Block()));
    case SettingKind::kFlag: return config::SettingByte(p, settings.Block()) != 0 ? "yes" : "no";
    case SettingKind::kFormat:
    case SettingKind::kColour: return std::to_string(config::SettingByte(p, settings.Block()));
    case SettingKind::kAreaList: return AreaListText(SlotsOf(settings.Block(), p));
  }
  return {};
}

bool SetSetting(ProgramSettings* settings, const Setting& s, std::string_view value,
                std::string* error) {
  ProgramSettings copy = *settings;
  const Place& p = s.In(copy.kind);
  void* block = copy.Block();
  long n = 0;
  uint8_t flag = 0;
  std::string stored;
  bool ok = false;
  switch (s.kind) {
    case SettingKind::kTitle: *error = "the program title is not settable"; break;
    case SettingKind::kPath:
      ok = StorePathEntry(value, static_cast<size_t>(p.capacity), &stored, error);
      if (ok) config::SetSettingText(p, block, stored);
      break;
    case SettingKind::kFlag:
      ok = ParseFlag(value, &flag, error);
      if (ok) config::SetSettingByte(p, block, flag);
      break;
    case SettingKind::kFormat:
      ok = ParseNumber(value, 1, 4, &n, error);
      if (ok) config::SetSettingByte(p, block, static_cast<uint8_t>(n));
      break;
    case SettingKind::kColour:
      ok = ParseNumber(value, kLowestColour, kHighestColour, &n, error);
      if (ok) config::SetSettingByte(p, block, static_cast<uint8_t>(n));
      break;
    case SettingKind::kAreaList: ok = ApplyAreaList(SlotsOf(block, p), value, error); break;
  }
  if (ok) *settings = copy;
  return ok;
}

std::vector<std::string> DescribeSettings(const ProgramSettings& settings) {
  std::vector<std::string> lines;
  for (const Setting* s : config::SettingsOf(settings.kind)) lines.push_back(Line(settings, *s));
  return lines;
}

std::string DescribeField(const ProgramSettings& settings, std::string_view name) {
  const Setting* s = FindSettingOf(settings.kind, name);
  return s ? Line(settings, *s) : std::string();
}

std::string CanonicalFieldName(ProgramKind kind, std::string_view name) {
  const Setting* s = FindSettingOf(kind, name);
  return s ? std::string(s->name) : std::string();
}

bool ApplyAssignment(ProgramSettings* settings, std::string_view assignment, std::string* error) {
  const size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    *error = "\"" + SafeText(assignment) + "\" is not Field=Value";
    return false;
  }
  const std::string_view name = assignment.substr(0, eq);
  const Setting* s = FindSettingOf(settings->kind, name);
  if (s == nullptr) {
    *error = "\"" + SafeText(name) + "\" is not a setting of " +
             std::string(ProgramName(settings->kind));
    return false;
  }
  std::string why;
  if (SetSetting(settings, *s, assignment.substr(eq + 1), &why)) return true;
  *error = std::string(s->name) + ": " + why;
  return false;
}

}  // namespace tools
