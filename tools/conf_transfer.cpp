// SPDX-License-Identifier: MIT
#include "tools/conf_transfer.h"

#include <algorithm>
#include <cstring>

#include "config/entry_number.h"
#include "platform/dos/ascii_case.h"
#include "platform/terminal/cp437.h"
#include "tools/display_render.h"

namespace tools {

namespace {

using config::Place;
using config::Program;
using config::Setting;
using config::SettingKind;

constexpr auto kAreaSlots = static_cast<size_t>(config::SettingNamed("AreaList").vl3.capacity);

std::string Header(Program p) { return "# " + std::string(ProgramName(p)) + " settings"; }

char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

// The slots of AreaList (after its length byte, which no program changes).
const uint8_t* Slots(const ProgramSettings& s, const Place& p) {
  return static_cast<const uint8_t*>(s.Block()) + p.offset + 1;
}
uint8_t* Slots(ProgramSettings* s, const Place& p) {
  return static_cast<uint8_t*>(s->Block()) + p.offset + 1;
}

// Slot order, an empty item for an empty slot, the empty slots at the end
// left out.  A code outside 1..99 names no area and counts as empty.
std::string SlotsText(const uint8_t* slots) {
  // With slots 3, 0, 7 and the rest empty, used is 3 and the text is "3,,7". The empty item keeps
  // 7 in the third slot when ParseSlots reads it back; a plain "3,7" would move it to the second.
  size_t used = kAreaSlots;
  while (used > 0 && (slots[used - 1] < 1 || slots[used - 1] > 99)) --used;
  std::string s;
  for (size_t i = 0; i < used; ++i) {
    if (i > 0) s += ',';
    if (slots[i] >= 1 && slots[i] <= 99) s += std::to_string(slots[i]);
  }
  return s;
}

// Undoes SlotsText. The numbers gather in parsed and reach the slots only at the end, so a refused
// list leaves them alone; an empty or blank value clears them all.
bool ParseSlots(std::string_view value, uint8_t* slots, std::string* error) {
  uint8_t parsed[kAreaSlots] = {};
  if (!Trim(value).empty()) {
    size_t slot = 0, from = 0;
    for (;;) {
      const size_t comma = value.find(',', from);
      const std::string item = Trim(value.substr(
          from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
      if (slot == kAreaSlots) {
        *error = "AreaList has 20 slots";
        return false;
      }
      if (!item.empty()) {
        long n = 0;
        // The range is checked on the wide number, before it shrinks to a byte: 300 would
        // otherwise turn into 44 and pass as an area.
        if (!config::ConvertEntryNumber(item, &n) || n < 1 || n > 99) {
          *error = "AreaList: \"" + SafeText(item) + "\" is not an area number 1..99";
          return false;
        }
        parsed[slot] = static_cast<uint8_t>(n);
      }
      ++slot;
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  std::memcpy(slots, parsed, kAreaSlots);
  return true;
}

// Paths skip SettingValue because its ^X form for a control byte cannot be told from a stored ^
// and X, while the % form can be undone. The area list skips it to keep empty slots in place.
std::string Value(const ProgramSettings& settings, const Setting& s) {
  const Place& p = s.In(settings.kind);
  if (s.kind == SettingKind::kPath)
    return EncodeExportText(config::SettingText(p, settings.Block()));
  if (s.kind == SettingKind::kAreaList) return SlotsText(Slots(settings, p));
  // Flags, formats and colours read as vl3conf's listing reads them.
  return SettingValue(settings, s);
}

std::string CutWarning(const Setting& s, const std::string& path, size_t capacity) {
  return std::string(s.name) + " has " + std::to_string(path.size()) +
         " characters; getvl3 keeps the first " + std::to_string(capacity) + ": " +
         SafeText(path.substr(0, capacity));
}

bool CarriesBetween(Program from, Program to, std::string* error) {
  if (from == Program::kGetvl3 && to == Program::kVl3) {
    *error = "getvl3's settings do not carry into vl3 (getvl3 lacks most of vl3's settings)";
    return false;
  }
  return true;
}

// One setting of the source program (as from's program) taken into
// copy; false with *error when the value is not one the setting takes.
bool TakeValue(const Setting& s, Program from, std::string_view value, ProgramSettings* copy,
               std::vector<std::string>* warnings, std::string* error) {
  const Place& target = s.In(copy->kind);
  if (s.kind == SettingKind::kTitle) {
    *error = "the program title is not settable";
    return false;
  }
  if (s.kind == SettingKind::kPath) {
    std::string stored;
    // The value comes untrimmed and the path entry's rule is not applied: no upper-casing, no cut
    // of .BBS, no minimum length. An exported path thus decodes to the bytes it was made from.
    if (!DecodeExportText(value, &stored)) {
      *error = std::string(s.name) + ": the path holds a character that code page 437 lacks";
      return false;
    }
    // Two limits apply. A path beyond the source program's capacity is refused, since that program
    // has no room for it; one beyond only the target's is taken with a warning. So 50 characters
    // that fit vl3's field but meet one of 40 in getvl3 are no error.
    const auto source_capacity = static_cast<size_t>(s.In(from).capacity);
    if (stored.size() > source_capacity) {
      *error = std::string(s.name) + ": the path has " + std::to_string(stored.size()) +
               " characters, at most " + std::to_string(source_capacity) + " fit";
      return false;
    }
    const auto capacity = static_cast<size_t>(target.capacity);
    if (stored.size() > capacity) warnings->push_back(CutWarning(s, stored, capacity));
    config::SetSettingText(target, copy->Block(), stored);
    return true;
  }
  if (s.kind == SettingKind::kAreaList) return ParseSlots(value, Slots(copy, target), error);
  std::string why;
  if (SetSetting(copy, s, Trim(value), &why)) return true;
  *error = std::string(s.name) + ": " + why;
  return false;
}

// The UTF-8 character at text[*i] as a code point; false for bytes that
// are not UTF-8.
bool NextCodePoint(std::string_view text, size_t* i, uint32_t* cp) {
  const auto b = static_cast<uint8_t>(text[*i]);
  // The first byte's top bits give the length and its remaining bits start the value; each
  // following byte adds six. C3 BC gives 3, then 3 * 64 + 60 = 252, the letter ü. The position
  // moves on only when the whole character is good.
  const size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || *i + len > text.size()) return false;
  uint32_t v = len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
  for (size_t k = 1; k < len; ++k) {
    const auto c = static_cast<uint8_t>(text[*i + k]);
    if ((c & 0xC0) != 0x80) return false;
    v = (v << 6) | (c & 0x3Fu);
  }
  *i += len;
  *cp = v;
  return true;
}

}  // namespace

std::string EncodeExportText(std::string_view stored) {
  std::string out;
  for (size_t i = 0; i < stored.size(); ++i) {
    const auto b = static_cast<uint8_t>(stored[i]);
    // A blank at either end is escaped so that it stays visible and outlives trimming; blanks
    // inside stay as they are. The percent sign is escaped too, so a stored "A%20" is written
    // "A%2520" and comes back unchanged.
    const bool edge_blank = b == ' ' && (i == 0 || i + 1 == stored.size());
    if (b < 0x20 || b == 0x7F || b == '%' || edge_blank) {
      out += '%';
      out += HexDigit(b >> 4);
      out += HexDigit(b);
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += SafeGlyph(b);
    }
  }
  return out;
}

bool DecodeExportText(std::string_view text, std::string* stored) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    // A percent sign without two hex digits behind it is kept as it stands, so a hand-written
    // "50%" is accepted.
    if (b == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 3;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else {
      uint32_t cp = 0;
      if (!NextCodePoint(text, &i, &cp)) return false;
      const int byte = con::Cp437FromCodePoint(cp);
      // A multi-byte character must map to the upper half of the code page, as 252 does to 0x81.
      // Anything lower is refused, which also covers overlong UTF-8 spellings of ASCII, such as C1
      // 81 for A.
      if (byte < 0x80) return false;
      out += static_cast<char>(byte);
    }
  }
  *stored = out;
  return true;
}

std::string ExportSettings(const ProgramSettings& settings) {
  std::string out = Header(settings.kind) + "\n";
  for (const Setting* s : config::SettingsOf(settings.kind)) {
    if (s->kind == SettingKind::kTitle) continue;
    out += std::string(s->name) + "=" + Value(settings, *s) + "\n";
  }
  return out;
}

bool ImportSettings(std::string_view text, ProgramSettings* to, std::vector<std::string>* warnings,
                    std::string* error) {
  Program from = to->kind;
  ProgramSettings copy = *to;
  // Where the settings that do not carry are checked.
  ProgramSettings source_check;
  source_check.kind = Program::kVl3;
  source_check.vl3 = config::MakeInitialBlock();
  std::vector<std::string> cut;
  int settings = 0;
  bool headed = false;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) continue;
    // The first line names the program.  Text without it is no export (a
    // file given by mistake) and is not guessed at.
    if (!headed) {
      bool named = false;
      for (Program p : {Program::kVl3, Program::kGetvl3})
        if (trimmed == Header(p)) {
          from = p;
          named = true;
        }
      if (!named) {
        *error = "no \"" + Header(to->kind) + "\" line" +
                 (to->kind == Program::kGetvl3 ? " (or \"" + Header(Program::kVl3) + "\")" : "") +
                 " first: not a settings export";
        return false;
      }
      if (!CarriesBetween(from, to->kind, error)) return false;
      headed = true;
      continue;
    }
    if (trimmed[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      *error = where + "\"" + SafeText(line) + "\" is not Name=Value";
      return false;
    }
    const std::string name = Trim(line.substr(0, eq));
    ++settings;
    const Setting* s = FindSettingOf(from, name);
    if (s == nullptr) {
      *error = where + "\"" + SafeText(name) + "\" is not a setting of " +
               std::string(ProgramName(from));
      return false;
    }
    // From vl3 into getvl3 only the reporter's settings carry; the others
    // are still checked, so a damaged export is refused as a whole.
    ProgramSettings* into = s->In(copy.kind).Present() ? &copy : &source_check;
    std::string why;
    if (!TakeValue(*s, from, line.substr(eq + 1), into, &cut, &why)) {
      *error = where + why;
      return false;
    }
  }
  // An export cut to nothing (a full disk) must not pass for settings
  // that were all as the program has them.
  if (settings == 0) {
    *error = "holds no setting";
    return false;
  }
  *to = copy;
  warnings->insert(warnings->end(), cut.begin(), cut.end());
  return true;
}

bool CopySettings(const ProgramSettings& from, ProgramSettings* to,
                  std::vector<std::string>* warnings, std::string* error) {
  if (!CarriesBetween(from.kind, to->kind, error)) return false;
  ProgramSettings copy = *to;
  for (const Setting* s : config::SettingsOf(from.kind)) {
    const Place& source = s->In(from.kind);
    const Place& target = s->In(copy.kind);
    if (s->kind == SettingKind::kTitle || !target.Present()) continue;
    if (s->kind == SettingKind::kAreaList) {
      std::memcpy(Slots(&copy, target), Slots(from, source), kAreaSlots);
    } else if (target.IsText()) {
      const std::string text = config::SettingText(source, from.Block());
      const auto capacity = static_cast<size_t>(target.capacity);
      if (text.size() > capacity) warnings->push_back(CutWarning(*s, text, capacity));
      config::SetSettingText(target, copy.Block(), text);
    } else {
      // The byte is copied as stored, so a flag of 7 stays 7 here, where going through text would
      // reduce it to a plain yes.
      config::SetSettingByte(target, copy.Block(), config::SettingByte(source, from.Block()));
    }
  }
  *to = copy;
  return true;
}

std::vector<std::string> ReporterDifferences(const ProgramSettings& vl3,
                                             const ProgramSettings& getvl3) {
  std::vector<std::string> names;
  for (const Setting* s : config::SettingsOf(Program::kGetvl3)) {
    const Place& a = s->vl3;
    const Place& b = s->getvl3;
    bool same;
    if (b.IsText()) {
      // vl3's path is compared as getvl3 would receive it. If getvl3 holds 40 characters and vl3's
      // path has 50, only the first 40 must agree, so a necessary cut is not reported as a
      // difference.
      const std::string handed =
          config::SettingText(a, vl3.Block()).substr(0, static_cast<size_t>(b.capacity));
      same = dos::SameIgnoringAsciiCase(handed, config::SettingText(b, getvl3.Block()));
    } else if (s->kind == SettingKind::kFlag) {
      // Any byte but 0 is yes, so 1 and 7 agree.
      same = (config::SettingByte(a, vl3.Block()) != 0) ==
             (config::SettingByte(b, getvl3.Block()) != 0);
    } else {
      same = config::SettingByte(a, vl3.Block()) == config::SettingByte(b, getvl3.Block());
    }
    if (!same) names.emplace_back(s->name);
  }
  return names;
}

}  // namespace tools
