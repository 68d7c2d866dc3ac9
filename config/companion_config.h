// SPDX-License-Identifier: MIT
// GETVL3's configuration block, which is also the one record of the
// companion data file GETVL3.DAT that VL3's editor exports.  It holds
// exactly the settings the get-mail code reads.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "config/config_block.h"
#include "config/settings.h"
#include "platform/dos/dos_text.h"

namespace config {

inline constexpr const char* kCompanionSection = ".getvl3cfg";

struct [[gnu::packed]] CompanionConfig {
  dos::Text<40> OutputPath;
  dos::Text<40> MailFile;
  dos::Text<40> NoMailFile;
  dos::Text<40> LinkFile;
  uint8_t PauseAfterDisplay;
  uint8_t ShowMsgText;
  uint8_t ActivateLog;
  uint8_t OutputFormat;
  uint8_t NameColour;
  uint8_t AreaNoColour;
  uint8_t MessageNoColour;
  uint8_t DescriptionColour;
  uint8_t PunctuationColour;
  uint8_t HeaderColour;
  uint8_t TextColour;
};

static_assert(sizeof(CompanionConfig) == 175);
static_assert(offsetof(CompanionConfig, OutputPath) == 0x00);
static_assert(offsetof(CompanionConfig, MailFile) == 0x29);
static_assert(offsetof(CompanionConfig, NoMailFile) == 0x52);
static_assert(offsetof(CompanionConfig, LinkFile) == 0x7B);
static_assert(offsetof(CompanionConfig, PauseAfterDisplay) == 0xA4);
static_assert(offsetof(CompanionConfig, ShowMsgText) == 0xA5);
static_assert(offsetof(CompanionConfig, ActivateLog) == 0xA6);
static_assert(offsetof(CompanionConfig, OutputFormat) == 0xA7);
static_assert(offsetof(CompanionConfig, NameColour) == 0xA8);
static_assert(offsetof(CompanionConfig, AreaNoColour) == 0xA9);
static_assert(offsetof(CompanionConfig, MessageNoColour) == 0xAA);
static_assert(offsetof(CompanionConfig, DescriptionColour) == 0xAB);
static_assert(offsetof(CompanionConfig, PunctuationColour) == 0xAC);
static_assert(offsetof(CompanionConfig, HeaderColour) == 0xAD);
static_assert(offsetof(CompanionConfig, TextColour) == 0xAE);

// Every field is the one its entry in the settings list describes, and
// the list has no GETVL3 setting that the record lacks.
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, OutputPath);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, MailFile);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, NoMailFile);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, LinkFile);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, PauseAfterDisplay);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, ShowMsgText);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, ActivateLog);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, OutputFormat);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, NameColour);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, AreaNoColour);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, MessageNoColour);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, DescriptionColour);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, PunctuationColour);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, HeaderColour);
VL3_SETTING_AT(CompanionConfig, Program::kGetvl3, TextColour);
static_assert(TilesBlock(Program::kGetvl3, sizeof(CompanionConfig)));

// GETVL3 as shipped: the initial values of the settings list.
constexpr CompanionConfig MakeInitialCompanion() {
  return std::bit_cast<CompanionConfig>(InitialBytes<sizeof(CompanionConfig)>(Program::kGetvl3));
}
CompanionConfig InitialCompanion();

// The companion record VL3 exports from its own block: paths cut to 40.
CompanionConfig CompanionFrom(const ConfigBlock& block);

// The running GETVL3's block (lives in ".getvl3cfg").
extern CompanionConfig Companion;

}  // namespace config
