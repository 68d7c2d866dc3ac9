#include "config/companion_config.h"

namespace config {


CompanionConfig InitialCompanion() { return MakeInitialCompanion(); }

CompanionConfig CompanionFrom(const ConfigBlock& b) {
  CompanionConfig c = MakeInitialCompanion();
  c.OutputPath.Set(b.OutputPath.Get());
  c.MailFile.Set(b.MailFile.Get());
  c.NoMailFile.Set(b.NoMailFile.Get());
  c.LinkFile.Set(b.LinkFile.Get());
  c.PauseAfterDisplay = b.PauseAfterDisplay;
  c.ShowMsgText = b.ShowMsgText;
  c.ActivateLog = b.ActivateLog;
  c.OutputFormat = b.OutputFormat;
  c.NameColour = b.NameColour;
  c.AreaNoColour = b.AreaNoColour;
  c.MessageNoColour = b.MessageNoColour;
  c.DescriptionColour = b.DescriptionColour;
  c.PunctuationColour = b.PunctuationColour;
  c.HeaderColour = b.HeaderColour;
  c.TextColour = b.TextColour;
  return c;
}

}  // namespace config
