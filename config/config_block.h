// SPDX-License-Identifier: MIT
// VL3's configuration block.
//
// The settings are initialised data of the program file itself (ELF
// section ".vl3cfg", exactly this block); the editor changes them in
// memory and saving writes the block back into the program file.  The
// layout is therefore a file format: every offset below is fixed.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "config/settings.h"
#include "platform/dos/dos_text.h"

namespace config {

inline constexpr const char* kConfigSection = ".vl3cfg";

struct [[gnu::packed]] ConfigBlock {
  dos::Text<255> ProgramTitle;
  dos::Text<255> OutputPath;
  dos::Text<255> MailFile;
  dos::Text<255> NoMailFile;
  dos::Text<255> LinkFile;
  dos::Text<255> UserFile;
  dos::Text<255> SystemPath;
  uint8_t PauseAfterDisplay;
  uint8_t CheckRcvdMail;
  uint8_t CheckPrivilege;
  uint8_t DirectScreenWrite;
  uint8_t ExcludeAreas;
  uint8_t IncludeAreas;
  uint8_t RescanOnUpdate;
  uint8_t ShowMsgText;
  uint8_t EnableToAll;
  uint8_t ActivateLog;
  uint8_t OutputFormat;
  uint8_t NameColour;
  uint8_t AreaNoColour;
  uint8_t MessageNoColour;
  uint8_t DescriptionColour;
  uint8_t PunctuationColour;
  uint8_t HeaderColour;
  uint8_t TextColour;
  // Each character is a slot: code 1..99 names an area, 0 is empty.  The
  // length byte is 20 from the start and never changes.
  dos::Text<20> AreaList;
};

static_assert(sizeof(ConfigBlock) == 1831);
static_assert(offsetof(ConfigBlock, ProgramTitle) == 0x000);
static_assert(offsetof(ConfigBlock, OutputPath) == 0x100);
static_assert(offsetof(ConfigBlock, MailFile) == 0x200);
static_assert(offsetof(ConfigBlock, NoMailFile) == 0x300);
static_assert(offsetof(ConfigBlock, LinkFile) == 0x400);
static_assert(offsetof(ConfigBlock, UserFile) == 0x500);
static_assert(offsetof(ConfigBlock, SystemPath) == 0x600);
static_assert(offsetof(ConfigBlock, PauseAfterDisplay) == 0x700);
static_assert(offsetof(ConfigBlock, CheckRcvdMail) == 0x701);
static_assert(offsetof(ConfigBlock, CheckPrivilege) == 0x702);
static_assert(offsetof(ConfigBlock, DirectScreenWrite) == 0x703);
static_assert(offsetof(ConfigBlock, ExcludeAreas) == 0x704);
static_assert(offsetof(ConfigBlock, IncludeAreas) == 0x705);
static_assert(offsetof(ConfigBlock, RescanOnUpdate) == 0x706);
static_assert(offsetof(ConfigBlock, ShowMsgText) == 0x707);
static_assert(offsetof(ConfigBlock, EnableToAll) == 0x708);
static_assert(offsetof(ConfigBlock, ActivateLog) == 0x709);
static_assert(offsetof(ConfigBlock, OutputFormat) == 0x70A);
static_assert(offsetof(ConfigBlock, NameColour) == 0x70B);
static_assert(offsetof(ConfigBlock, AreaNoColour) == 0x70C);
static_assert(offsetof(ConfigBlock, MessageNoColour) == 0x70D);
static_assert(offsetof(ConfigBlock, DescriptionColour) == 0x70E);
static_assert(offsetof(ConfigBlock, PunctuationColour) == 0x70F);
static_assert(offsetof(ConfigBlock, HeaderColour) == 0x710);
static_assert(offsetof(ConfigBlock, TextColour) == 0x711);
static_assert(offsetof(ConfigBlock, AreaList) == 0x712);

// Every field is the one its entry in the settings list describes, and
// the list has no VL3 setting that the record lacks.
VL3_SETTING_AT(ConfigBlock, Program::kVl3, ProgramTitle);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, OutputPath);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, MailFile);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, NoMailFile);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, LinkFile);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, UserFile);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, SystemPath);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, PauseAfterDisplay);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, CheckRcvdMail);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, CheckPrivilege);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, DirectScreenWrite);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, ExcludeAreas);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, IncludeAreas);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, RescanOnUpdate);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, ShowMsgText);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, EnableToAll);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, ActivateLog);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, OutputFormat);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, NameColour);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, AreaNoColour);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, MessageNoColour);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, DescriptionColour);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, PunctuationColour);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, HeaderColour);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, TextColour);
VL3_SETTING_AT(ConfigBlock, Program::kVl3, AreaList);
static_assert(TilesBlock(Program::kVl3, sizeof(ConfigBlock)));

// The block as shipped: the initial values of the settings list.
constexpr ConfigBlock MakeInitialBlock() {
  return std::bit_cast<ConfigBlock>(InitialBytes<sizeof(ConfigBlock)>(Program::kVl3));
}
ConfigBlock InitialConfig();

// The running program's block (VL3 only; lives in ".vl3cfg").
extern ConfigBlock Config;

// True when area n occupies a slot of AreaList.
bool AreaInList(const ConfigBlock& block, int area);

}  // namespace config
