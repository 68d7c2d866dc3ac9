#include "tools/conf_fields.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "config/entry_number.h"
#include "config/path_entry.h"
#include "platform/cp437.h"
#include "platform/program_block.h"
#include "tools/display_render.h"
#include "tools/pc_colours.h"

namespace tools {

namespace {

enum class Kind { kTitle, kPath, kFlag, kFormat, kColour, kAreaList };

template <class Block, class TextT>
struct Field {
  const char* name;
  const char* label;
  Kind kind;
  TextT Block::*text = nullptr;
  uint8_t Block::*byte = nullptr;
};

using config::CompanionConfig;
using config::ConfigBlock;
using Vl3Field = Field<ConfigBlock, dos::Text<255>>;
using Getvl3Field = Field<CompanionConfig, dos::Text<40>>;

// The labels are the editor's: menu entries for the paths, the flags
// screen's rows, the colour screen's rows.
const Vl3Field kVl3Fields[] = {
    {"ProgramTitle", "program title, not settable", Kind::kTitle, &ConfigBlock::ProgramTitle},
    {"OutputPath", "Output Files Destination", Kind::kPath, &ConfigBlock::OutputPath},
    {"MailFile", "File to show for Mail", Kind::kPath, &ConfigBlock::MailFile},
    {"NoMailFile", "File to shown for no Mail", Kind::kPath, &ConfigBlock::NoMailFile},
    {"LinkFile", "Link Filename", Kind::kPath, &ConfigBlock::LinkFile},
    {"UserFile", "USER.BBS Location", Kind::kPath, &ConfigBlock::UserFile},
    {"SystemPath", "Path to system Files", Kind::kPath, &ConfigBlock::SystemPath},
    {"PauseAfterDisplay", "Pause after Display", Kind::kFlag, nullptr, &ConfigBlock::PauseAfterDisplay},
    {"CheckRcvdMail", "Check RCVD mail", Kind::kFlag, nullptr, &ConfigBlock::CheckRcvdMail},
    {"CheckPrivilege", "Check Privilege", Kind::kFlag, nullptr, &ConfigBlock::CheckPrivilege},
    {"DirectScreenWrite", "Direct Screen Write", Kind::kFlag, nullptr, &ConfigBlock::DirectScreenWrite},
    {"ExcludeAreas", "Exclude Areas", Kind::kFlag, nullptr, &ConfigBlock::ExcludeAreas},
    {"IncludeAreas", "Include Areas", Kind::kFlag, nullptr, &ConfigBlock::IncludeAreas},
    {"RescanOnUpdate", "Rescan during Update", Kind::kFlag, nullptr, &ConfigBlock::RescanOnUpdate},
    {"ShowMsgText", "Show Msg Text", Kind::kFlag, nullptr, &ConfigBlock::ShowMsgText},
    {"EnableToAll", "Enable ToALL Users", Kind::kFlag, nullptr, &ConfigBlock::EnableToAll},
    {"ActivateLog", "Activate Log", Kind::kFlag, nullptr, &ConfigBlock::ActivateLog},
    {"OutputFormat", "VLIST.BBS Output format", Kind::kFormat, nullptr, &ConfigBlock::OutputFormat},
    {"NameColour", "Name Colour", Kind::kColour, nullptr, &ConfigBlock::NameColour},
    {"AreaNoColour", "Area Nos", Kind::kColour, nullptr, &ConfigBlock::AreaNoColour},
    {"MessageNoColour", "Message Nos", Kind::kColour, nullptr, &ConfigBlock::MessageNoColour},
    {"DescriptionColour", "Descriptions", Kind::kColour, nullptr, &ConfigBlock::DescriptionColour},
    {"PunctuationColour", "Punctuation", Kind::kColour, nullptr, &ConfigBlock::PunctuationColour},
    {"HeaderColour", "Headers", Kind::kColour, nullptr, &ConfigBlock::HeaderColour},
    {"TextColour", "Actual Text", Kind::kColour, nullptr, &ConfigBlock::TextColour},
    {"AreaList", "Areas To Include or Exclude", Kind::kAreaList},
};

const Getvl3Field kGetvl3Fields[] = {
    {"OutputPath", "Output Files Destination", Kind::kPath, &CompanionConfig::OutputPath},
    {"MailFile", "File to show for Mail", Kind::kPath, &CompanionConfig::MailFile},
    {"NoMailFile", "File to shown for no Mail", Kind::kPath, &CompanionConfig::NoMailFile},
    {"LinkFile", "Link Filename", Kind::kPath, &CompanionConfig::LinkFile},
    {"PauseAfterDisplay", "Pause after Display", Kind::kFlag, nullptr, &CompanionConfig::PauseAfterDisplay},
    {"ShowMsgText", "Show Msg Text", Kind::kFlag, nullptr, &CompanionConfig::ShowMsgText},
    {"ActivateLog", "Activate Log", Kind::kFlag, nullptr, &CompanionConfig::ActivateLog},
    {"OutputFormat", "VLIST.BBS Output format", Kind::kFormat, nullptr, &CompanionConfig::OutputFormat},
    {"NameColour", "Name Colour", Kind::kColour, nullptr, &CompanionConfig::NameColour},
    {"AreaNoColour", "Area Nos", Kind::kColour, nullptr, &CompanionConfig::AreaNoColour},
    {"MessageNoColour", "Message Nos", Kind::kColour, nullptr, &CompanionConfig::MessageNoColour},
    {"DescriptionColour", "Descriptions", Kind::kColour, nullptr, &CompanionConfig::DescriptionColour},
    {"PunctuationColour", "Punctuation", Kind::kColour, nullptr, &CompanionConfig::PunctuationColour},
    {"HeaderColour", "Headers", Kind::kColour, nullptr, &CompanionConfig::HeaderColour},
    {"TextColour", "Actual Text", Kind::kColour, nullptr, &CompanionConfig::TextColour},
};

constexpr size_t kAreaSlots = 20;
constexpr long kLowestArea = 1, kHighestArea = 99;
constexpr long kLowestColour = 128, kHighestColour = 255;

dos::Text<20>* AreaListOf(ConfigBlock& b) { return &b.AreaList; }
const dos::Text<20>* AreaListOf(const ConfigBlock& b) { return &b.AreaList; }
dos::Text<20>* AreaListOf(CompanionConfig&) { return nullptr; }
const dos::Text<20>* AreaListOf(const CompanionConfig&) { return nullptr; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

// The slots' area numbers in slot order; codes outside 1..99 name no
// area and are left out, as the indexer ignores them.
std::string AreaListText(const dos::Text<20>& list) {
  std::string s;
  for (size_t i = 0; i < kAreaSlots; ++i) {
    auto code = static_cast<uint8_t>(list.chars[i]);
    if (code < kLowestArea || code > kHighestArea) continue;
    if (!s.empty()) s += ',';
    s += std::to_string(code);
  }
  return s;
}

std::string ValueText(Kind kind, const std::string* text, uint8_t byte, const dos::Text<20>* areas) {
  switch (kind) {
    case Kind::kTitle:
    case Kind::kPath: return SafeText(*text);
    case Kind::kFlag:
      if (byte <= 1) return byte ? "yes" : "no";
      return "yes (stored as " + std::to_string(byte) + ")";
    case Kind::kFormat:
      return std::to_string(byte) + (byte >= 1 && byte <= 4 ? "" : " (not a format)");
    case Kind::kColour:
      if (byte < kLowestColour) return std::to_string(byte) + " (not a colour)";
      return std::to_string(byte) + " " + DescribeAttribute(byte);
    case Kind::kAreaList: return AreaListText(*areas);
  }
  return {};
}

template <class Block, class FieldT>
std::string Line(const Block& block, const FieldT& f) {
  std::string text;
  uint8_t byte = 0;
  if (f.text) text = (block.*f.text).Get();
  if (f.byte) byte = block.*f.byte;
  return std::string(f.name) + " = " + ValueText(f.kind, &text, byte, AreaListOf(block)) + "   (" +
         f.label + ")";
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
    if (SameName(value, w)) return *out = 1, true;
  for (const char* w : kOff)
    if (SameName(value, w)) return *out = 0, true;
  *error = "\"" + SafeText(value) + "\" is not yes/no/on/off/1/0";
  return false;
}

// The editor's area screen: + fills the first empty slot, - empties every
// slot that holds the number.  A plain list replaces the slots in order.
bool ApplyAreaList(dos::Text<20>* list, std::string_view value, std::string* error) {
  long n = 0;
  if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
    if (!ParseNumber(value.substr(1), kLowestArea, kHighestArea, &n, error)) return false;
    if (value[0] == '-') {
      for (size_t i = 0; i < kAreaSlots; ++i)
        if (static_cast<uint8_t>(list->chars[i]) == n) list->chars[i] = 0;
      return true;
    }
    for (size_t i = 0; i < kAreaSlots; ++i) {
      if (list->chars[i] == 0) {
        list->chars[i] = static_cast<char>(n);
        return true;
      }
    }
    *error = "all 20 slots are taken";
    return false;
  }
  char slots[kAreaSlots] = {};
  size_t used = 0;
  if (!Trim(value).empty()) {
    size_t from = 0;
    for (;;) {
      const size_t comma = value.find(',', from);
      const std::string item = Trim(value.substr(from, comma == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : comma - from));
      if (used == kAreaSlots) {
        *error = "at most 20 areas";
        return false;
      }
      if (!ParseNumber(item, kLowestArea, kHighestArea, &n, error)) return false;
      slots[used++] = static_cast<char>(n);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  // The length byte stays as it is: the slots are changed in place.
  std::memcpy(list->chars, slots, kAreaSlots);
  return true;
}

template <class Block, class FieldT, size_t N>
bool Apply(Block* block, const FieldT (&fields)[N], std::string_view program, std::string_view name,
           std::string_view value, std::string* error) {
  for (const FieldT& f : fields) {
    if (!SameName(name, f.name)) continue;
    std::string why;
    bool ok = true;
    long n = 0;
    uint8_t flag = 0;
    std::string stored;
    Block copy = *block;
    switch (f.kind) {
      case Kind::kTitle: why = "the program title is not settable"; ok = false; break;
      case Kind::kPath:
        ok = StorePathEntry(value, std::remove_reference_t<decltype(copy.*f.text)>::capacity, &stored,
                            &why);
        if (ok) (copy.*f.text).Set(stored);
        break;
      case Kind::kFlag:
        ok = ParseFlag(value, &flag, &why);
        if (ok) copy.*f.byte = flag;
        break;
      case Kind::kFormat:
        ok = ParseNumber(value, 1, 4, &n, &why);
        if (ok) copy.*f.byte = static_cast<uint8_t>(n);
        break;
      case Kind::kColour:
        ok = ParseNumber(value, kLowestColour, kHighestColour, &n, &why);
        if (ok) copy.*f.byte = static_cast<uint8_t>(n);
        break;
      case Kind::kAreaList: ok = ApplyAreaList(AreaListOf(copy), value, &why); break;
    }
    if (!ok) {
      *error = std::string(f.name) + ": " + why;
      return false;
    }
    *block = copy;
    return true;
  }
  *error = "\"" + SafeText(name) + "\" is not a setting of " + std::string(program);
  return false;
}

// UTF-8 to code page 437; false with *bad set for a character the code
// page lacks or a control character.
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

}  // namespace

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

std::vector<std::string> DescribeSettings(const ProgramSettings& settings) {
  std::vector<std::string> lines;
  if (settings.kind == ProgramKind::kVl3) {
    for (const auto& f : kVl3Fields) lines.push_back(Line(settings.vl3, f));
  } else {
    for (const auto& f : kGetvl3Fields) lines.push_back(Line(settings.getvl3, f));
  }
  return lines;
}

std::string DescribeField(const ProgramSettings& settings, std::string_view name) {
  if (settings.kind == ProgramKind::kVl3) {
    for (const auto& f : kVl3Fields)
      if (SameName(name, f.name)) return Line(settings.vl3, f);
  } else {
    for (const auto& f : kGetvl3Fields)
      if (SameName(name, f.name)) return Line(settings.getvl3, f);
  }
  return {};
}

std::string CanonicalFieldName(ProgramKind kind, std::string_view name) {
  if (kind == ProgramKind::kVl3) {
    for (const auto& f : kVl3Fields)
      if (SameName(name, f.name)) return f.name;
  } else {
    for (const auto& f : kGetvl3Fields)
      if (SameName(name, f.name)) return f.name;
  }
  return {};
}

bool ApplyAssignment(ProgramSettings* settings, std::string_view assignment, std::string* error) {
  const size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    *error = "\"" + SafeText(assignment) + "\" is not Field=Value";
    return false;
  }
  const std::string_view name = assignment.substr(0, eq);
  const std::string_view value = assignment.substr(eq + 1);
  const std::string_view program = ProgramName(settings->kind);
  if (settings->kind == ProgramKind::kVl3)
    return Apply(&settings->vl3, kVl3Fields, program, name, value, error);
  return Apply(&settings->getvl3, kGetvl3Fields, program, name, value, error);
}

}  // namespace tools
