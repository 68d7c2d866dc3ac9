// SPDX-License-Identifier: MIT
// Every setting of the two programs, written down once.
//
// A setting has a name (the field's name in both records), the label the
// editor shows for it, a kind, and in each program's block an offset,
// a capacity (texts) and an initial value.  Everything else about the
// settings is derived from this list: the initial bytes of both blocks,
// the companion export, the get-mail settings, vl3conf's fields and the
// editor's labels.  The packed records in config_block.h and
// companion_config.h remain the file format; beside them every field is
// checked against its entry here, and the entries of each program are
// checked to tile its block exactly, so a field added to a record without
// an entry (or the other way round) does not compile.
//
// Every setting of one program, with its value:
//   for (const Setting* s : SettingsOf(program))
//     ... s->name, SettingText(s->In(program), block) or SettingByte(...)
// (tools/conf_fields.h has them as vl3conf's text.)
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace config {

enum class Program : uint8_t { kVl3, kGetvl3 };

enum class SettingKind : uint8_t {
  kTitle,     // text that no program changes
  kPath,      // text, stored by the path entry's rule
  kFlag,      // one byte, 0 off, 1 on (any other byte reads as on)
  kFormat,    // one byte, 1 to 4
  kColour,    // one byte, 128 + a PC text attribute without blink
  kAreaList,  // a text of 20 one-byte slots; code 1..99 names an area
};

// Where one setting lies in one program's block.
struct Place {
  int offset = -1;          // from the start of the block; -1: not there
  int capacity = 0;         // characters of a text; 0 for a one-byte field
  std::string_view text{};  // initial characters of a text
  uint8_t byte = 0;         // initial value of a one-byte field

  constexpr bool Present() const { return offset >= 0; }
  constexpr bool IsText() const { return capacity > 0; }
  // Bytes in the block: a text's length byte and its characters.
  constexpr int Width() const { return capacity > 0 ? capacity + 1 : 1; }
};

constexpr Place TextAt(int offset, int capacity, std::string_view initial) {
  return Place{offset, capacity, initial, 0};
}
constexpr Place ByteAt(int offset, uint8_t initial) { return Place{offset, 0, {}, initial}; }
inline constexpr Place kNotThere{};

struct Setting {
  std::string_view name;
  // The editor's text for the setting: the main menu label of a path, the
  // flags screen's 20-character label (blanks included), the colour
  // screen's label, the information box's text of the format, the area
  // screen's heading.
  std::string_view label;
  SettingKind kind;
  // Where the editor offers it: the main menu entry of a path and of the
  // format, the row of a flag on the flags screen, of a colour on the
  // colour screen; 0 elsewhere.
  int editor_row;
  // The path entry's prompt.
  std::string_view prompt;
  Place vl3;
  Place getvl3;

  constexpr const Place& In(Program p) const { return p == Program::kVl3 ? vl3 : getvl3; }
};

// In the order of VL3's block.  One setting to a row, laid out by hand.
// clang-format off
inline constexpr Setting kSettings[] = {
    // "VELLOTAR 3" and the sharp-s glyph 225.
    {"ProgramTitle", "program title, not settable", SettingKind::kTitle, 0, {},
     TextAt(0x000, 255, "VELLOTAR 3\xE1"), kNotThere},
    {"OutputPath", "Output Files Destination", SettingKind::kPath, 1,
     "Full path to Output files.",
     TextAt(0x100, 255, "C:\\Opus"), TextAt(0x00, 40, "C:\\OPUS")},
    {"MailFile", "File to show for Mail", SettingKind::kPath, 2,
     "File to show when mail is waiting",
     TextAt(0x200, 255, "C:\\OPUS\\Misc\\Ismail"), TextAt(0x29, 40, "C:\\OPUS\\MISC\\Ismail")},
    {"NoMailFile", "File to shown for no Mail", SettingKind::kPath, 3,
     "File to show when No mail present",
     TextAt(0x300, 255, "C:\\Opus\\Misc\\Nomail"), TextAt(0x52, 40, "C:\\OPUS\\MISC\\Nomail")},
    {"LinkFile", "Link Filename", SettingKind::kPath, 4,
     "File to display after VLIST.BBS",
     TextAt(0x400, 255, "C:\\opus\\Misc\\Sysmess"), TextAt(0x7B, 40, "C:\\Opus\\Misc\\ShowFile")},
    {"UserFile", "USER.BBS Location", SettingKind::kPath, 5,
     "Full pathname and filename to USER file",
     TextAt(0x500, 255, "C:\\Opus\\USER"), kNotThere},
    {"SystemPath", "Path to system Files", SettingKind::kPath, 6,
     "Full pathname to SYSTEM*.BBS files",
     TextAt(0x600, 255, "C:\\OPUS"), kNotThere},
    {"PauseAfterDisplay", "Pause after Display ", SettingKind::kFlag, 3, {},
     ByteAt(0x700, 1), ByteAt(0xA4, 1)},
    {"CheckRcvdMail", "Check RCVD mail     ", SettingKind::kFlag, 1, {},
     ByteAt(0x701, 1), kNotThere},
    {"CheckPrivilege", "Check Privilege     ", SettingKind::kFlag, 2, {},
     ByteAt(0x702, 0), kNotThere},
    {"DirectScreenWrite", "Direct Screen Write ", SettingKind::kFlag, 4, {},
     ByteAt(0x703, 0), kNotThere},
    {"ExcludeAreas", "Exclude Areas       ", SettingKind::kFlag, 8, {},
     ByteAt(0x704, 0), kNotThere},
    {"IncludeAreas", "Include Areas       ", SettingKind::kFlag, 7, {},
     ByteAt(0x705, 0), kNotThere},
    {"RescanOnUpdate", "Rescan during Update", SettingKind::kFlag, 5, {},
     ByteAt(0x706, 0), kNotThere},
    {"ShowMsgText", "Show Msg Text       ", SettingKind::kFlag, 6, {},
     ByteAt(0x707, 0), ByteAt(0xA5, 0)},
    {"EnableToAll", "Enable ToALL Users  ", SettingKind::kFlag, 9, {},
     ByteAt(0x708, 0), kNotThere},
    {"ActivateLog", "Activate Log        ", SettingKind::kFlag, 10, {},
     ByteAt(0x709, 0), ByteAt(0xA6, 0)},
    {"OutputFormat", "VLIST.BBS Output format", SettingKind::kFormat, 7, {},
     ByteAt(0x70A, 4), ByteAt(0xA7, 4)},
    {"NameColour", "Name Colour", SettingKind::kColour, 1, {},
     ByteAt(0x70B, 138), ByteAt(0xA8, 138)},  // light green on black
    {"AreaNoColour", "Area Nos", SettingKind::kColour, 3, {},
     ByteAt(0x70C, 143), ByteAt(0xA9, 143)},  // white on black
    {"MessageNoColour", "Message Nos", SettingKind::kColour, 4, {},
     ByteAt(0x70D, 142), ByteAt(0xAA, 142)},  // yellow on black
    {"DescriptionColour", "Descriptions", SettingKind::kColour, 5, {},
     ByteAt(0x70E, 143), ByteAt(0xAB, 143)},  // white on black
    {"PunctuationColour", "Punctuation", SettingKind::kColour, 2, {},
     ByteAt(0x70F, 139), ByteAt(0xAC, 139)},  // light cyan on black
    {"HeaderColour", "Headers", SettingKind::kColour, 6, {},
     ByteAt(0x710, 139), ByteAt(0xAD, 139)},  // light cyan on black
    {"TextColour", "Actual Text", SettingKind::kColour, 7, {},
     ByteAt(0x711, 131), ByteAt(0xAE, 131)},  // cyan on black
    // Twenty empty slots whose length byte reads 20; no program changes
    // the length, the area screen fills and empties slots in place.
    {"AreaList", "Areas To Include or Exclude", SettingKind::kAreaList, 0, {},
     TextAt(0x712, 20, std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20)),
     kNotThere},
};
// clang-format on

inline constexpr size_t kSettingCount = std::size(kSettings);

// The entry of that exact name; a name not in the list is a compile-time
// error where the call is evaluated at compile time, and nullptr at run
// time.
constexpr const Setting* FindSetting(std::string_view name) {
  for (const Setting& s : kSettings)
    if (s.name == name) return &s;
  return nullptr;
}
consteval const Setting& SettingNamed(std::string_view name) { return *FindSetting(name); }

// The setting of that kind on that editor row (a menu entry, a screen
// row); a missing one does not compile.
consteval const Setting& OnEditorRow(SettingKind kind, int row) {
  for (const Setting& s : kSettings)
    if (s.kind == kind && s.editor_row == row) return s;
  throw "no setting on that editor row";
}

// True when the program's entries cover exactly size bytes from 0, each
// byte by one entry, with texts' initial values fitting their capacity.
constexpr bool TilesBlock(Program program, size_t size) {
  size_t at = 0;
  // By index, not by pointer: a compiler that checks pointers at run time
  // (UBSan) no longer takes their comparison as constant.
  for (;;) {
    size_t found = kSettingCount;
    for (size_t i = 0; i < kSettingCount; ++i) {
      const Place& p = kSettings[i].In(program);
      if (p.Present() && static_cast<size_t>(p.offset) == at) {
        if (found != kSettingCount) return false;
        found = i;
      }
    }
    if (found == kSettingCount) return at == size;
    const Setting* next = &kSettings[found];
    const Place& p = next->In(program);
    if (p.IsText() != (next->kind == SettingKind::kTitle || next->kind == SettingKind::kPath ||
                       next->kind == SettingKind::kAreaList))
      return false;
    if (p.IsText() && p.text.size() > static_cast<size_t>(p.capacity)) return false;
    at += static_cast<size_t>(p.Width());
  }
}

// The block's initial bytes: each text's length byte and characters, the
// rest of its capacity 0; each one-byte field's initial value.
template <size_t Size>
constexpr std::array<uint8_t, Size> InitialBytes(Program program) {
  std::array<uint8_t, Size> bytes{};
  for (const Setting& s : kSettings) {
    const Place& p = s.In(program);
    if (!p.Present()) continue;
    const auto at = static_cast<size_t>(p.offset);
    if (!p.IsText()) {
      bytes[at] = p.byte;
      continue;
    }
    bytes[at] = static_cast<uint8_t>(p.text.size());
    for (size_t i = 0; i < p.text.size(); ++i) bytes[at + 1 + i] = static_cast<uint8_t>(p.text[i]);
  }
  return bytes;
}

// The settings of one program in the order of its block.
std::vector<const Setting*> SettingsOf(Program program);

// Reading and writing one setting in a block's bytes.  A text's length
// byte above its capacity (a damaged file) is clamped when read; a longer
// value is cut to the capacity when written, as every text field is.
std::string SettingText(const Place& place, const void* block);
void SetSettingText(const Place& place, void* block, std::string_view value);
uint8_t SettingByte(const Place& place, const void* block);
void SetSettingByte(const Place& place, void* block, uint8_t value);

// Copies every setting that both programs have from one block to the
// other: texts cut to the destination's capacity, bytes as they are.  The
// bytes of the destination that no shared setting covers stay.
void CopySharedSettings(Program from, const void* from_block, Program to, void* to_block);

}  // namespace config

// Beside each packed record: the field lies where its entry says and is
// as wide.
#define VL3_SETTING_AT(Block, program, Field)                             \
  static_assert(::config::SettingNamed(#Field).In(program).offset ==      \
                        static_cast<int>(offsetof(Block, Field)) &&       \
                    ::config::SettingNamed(#Field).In(program).Width() == \
                        static_cast<int>(sizeof(Block::Field)),           \
                #Field " lies elsewhere in " #Block " than its entry in the settings list")
