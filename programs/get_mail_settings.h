// The get-mail settings of each program, taken from its own block.
#pragma once
#include "config/companion_config.h"
#include "config/config_block.h"
#include "getmail/get_mail.h"

namespace programs {

template <typename Block>
getmail::Settings GetMailSettingsFrom(const Block& b) {
  getmail::Settings s;
  s.OutputPath = b.OutputPath.Get();
  s.MailFile = b.MailFile.Get();
  s.NoMailFile = b.NoMailFile.Get();
  s.LinkFile = b.LinkFile.Get();
  s.PauseAfterDisplay = b.PauseAfterDisplay;
  s.ShowMsgText = b.ShowMsgText;
  s.ActivateLog = b.ActivateLog;
  s.OutputFormat = b.OutputFormat;
  s.NameColour = b.NameColour;
  s.AreaNoColour = b.AreaNoColour;
  s.MessageNoColour = b.MessageNoColour;
  s.DescriptionColour = b.DescriptionColour;
  s.PunctuationColour = b.PunctuationColour;
  s.HeaderColour = b.HeaderColour;
  s.TextColour = b.TextColour;
  return s;
}

}  // namespace programs
