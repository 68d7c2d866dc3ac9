// SPDX-License-Identifier: MIT
#include "tools/format_samples.h"

#include "getmail/mail_report.h"
#include "getmail/settings_from_block.h"
#include "tools/display_render.h"

namespace tools {

namespace {

constexpr int kSampleEntries = 3;
constexpr uint8_t kAreas[kSampleEntries] = {5, 5, 7};
constexpr int16_t kNumbers[kSampleEntries] = {12, getmail::kMarkOffset + 15, 3};

getmail::Settings SettingsOf(const ProgramSettings& settings) {
  return settings.kind == ProgramKind::kVl3 ? getmail::GetMailSettingsFrom(settings.vl3)
                                            : getmail::GetMailSettingsFrom(settings.getvl3);
}

}  // namespace

std::string RenderFormatSamples(const ProgramSettings& settings, bool terminal) {
  const getmail::Settings own = SettingsOf(settings);
  std::string out;
  for (uint8_t format = 1; format <= 4; ++format) {
    getmail::Settings s = own;
    s.OutputFormat = format;
    getmail::MailRecord mail{};
    mail.UserNo = 1;
    mail.MsgCount = kSampleEntries;
    for (int i = 0; i < kSampleEntries; ++i) {
      mail.AreaNos[i] = kAreas[i];
      mail.MsgNos[i] = kNumbers[i];
    }
    getmail::ListHooks hooks;
    hooks.describe = [&s](uint8_t area) {
      return getmail::QuotedDescription(area == 5 ? "General chat" : "Sysop", s);
    };
    // The list as it follows a mail screen that ends with a line end.
    const std::string list = getmail::MailList(s, "", &mail, hooks);
    if (format > 1) out += "\n";
    out += "OutputFormat=" + std::to_string(format) +
           (format == own.OutputFormat ? " (this program's)" : "") + "\n";
    out += RenderDisplayFile(list, terminal).text;
  }
  return out;
}

}  // namespace tools
