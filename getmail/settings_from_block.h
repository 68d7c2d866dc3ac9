// SPDX-License-Identifier: MIT
// The get-mail settings of each program, taken from its own block.  The
// block is passed in: this code never names a program's block itself, so
// no program carries another's block by using it.
#pragma once
#include <string>
#include <string_view>
#include <type_traits>

#include "config/companion_config.h"
#include "config/config_block.h"
#include "config/settings.h"
#include "getmail/get_mail.h"

namespace getmail {

// A member of getmail::Settings and the setting it is filled from.
struct GetMailField {
  std::string_view name;
  std::string getmail::Settings::*text = nullptr;
  uint8_t getmail::Settings::*byte = nullptr;

  constexpr GetMailField(std::string_view n, std::string getmail::Settings::*t)
      : name(n), text(t) {}
  constexpr GetMailField(std::string_view n, uint8_t getmail::Settings::*b) : name(n), byte(b) {}
};

#define VL3_GET_MAIL_FIELD(Field) GetMailField(#Field, &getmail::Settings::Field)
inline constexpr GetMailField kGetMailFields[] = {
    VL3_GET_MAIL_FIELD(OutputPath),        VL3_GET_MAIL_FIELD(MailFile),
    VL3_GET_MAIL_FIELD(NoMailFile),        VL3_GET_MAIL_FIELD(LinkFile),
    VL3_GET_MAIL_FIELD(PauseAfterDisplay), VL3_GET_MAIL_FIELD(ShowMsgText),
    VL3_GET_MAIL_FIELD(ActivateLog),       VL3_GET_MAIL_FIELD(OutputFormat),
    VL3_GET_MAIL_FIELD(NameColour),        VL3_GET_MAIL_FIELD(AreaNoColour),
    VL3_GET_MAIL_FIELD(MessageNoColour),   VL3_GET_MAIL_FIELD(DescriptionColour),
    VL3_GET_MAIL_FIELD(PunctuationColour), VL3_GET_MAIL_FIELD(HeaderColour),
    VL3_GET_MAIL_FIELD(TextColour),
};
#undef VL3_GET_MAIL_FIELD

// The get-mail settings are exactly GETVL3's: each of its settings has a
// member of the kind its place holds, and no other setting has one.
constexpr bool GetMailFieldsMatchTheList() {
  size_t companion_settings = 0;
  for (const config::Setting& s : config::kSettings)
    if (s.getvl3.Present()) ++companion_settings;
  if (companion_settings != std::size(kGetMailFields)) return false;
  // Found by index: a pointer compared with null is no constant where
  // pointers are checked at run time (UBSan).
  for (const GetMailField& f : kGetMailFields) {
    size_t i = 0;
    while (i < config::kSettingCount && config::kSettings[i].name != f.name) ++i;
    if (i == config::kSettingCount) return false;
    const config::Setting& s = config::kSettings[i];
    if (!s.getvl3.Present() || !s.vl3.Present()) return false;
    if (s.getvl3.IsText() != (f.text != nullptr)) return false;
  }
  return true;
}
static_assert(GetMailFieldsMatchTheList());

template <typename Block>
constexpr config::Program ProgramOf() {
  return std::is_same_v<Block, config::ConfigBlock> ? config::Program::kVl3
                                                    : config::Program::kGetvl3;
}

template <typename Block>
getmail::Settings GetMailSettingsFrom(const Block& b) {
  static_assert(std::is_same_v<Block, config::ConfigBlock> ||
                std::is_same_v<Block, config::CompanionConfig>);
  getmail::Settings s;
  for (const GetMailField& f : kGetMailFields) {
    const config::Place& place = config::FindSetting(f.name)->In(ProgramOf<Block>());
    if (f.text != nullptr)
      s.*f.text = config::SettingText(place, &b);
    else
      s.*f.byte = config::SettingByte(place, &b);
  }
  return s;
}

}  // namespace getmail
