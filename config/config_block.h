// VL3's configuration block.
//
// The settings are initialised data of the program file itself (ELF
// section ".vl3cfg", exactly this block); the editor changes them in
// memory and saving writes the block back into the program file.  The
// layout is therefore a file format: every offset below is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos_text.h"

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

// The block as shipped.
constexpr ConfigBlock MakeInitialBlock() {
  ConfigBlock b{};
  // "VELLOTAR 3" and the sharp-s glyph 225.
  b.ProgramTitle = dos::Text<255>::Make("VELLOTAR 3\xE1");
  b.OutputPath = dos::Text<255>::Make("C:\\Opus");
  b.MailFile = dos::Text<255>::Make("C:\\OPUS\\Misc\\Ismail");
  b.NoMailFile = dos::Text<255>::Make("C:\\Opus\\Misc\\Nomail");
  b.LinkFile = dos::Text<255>::Make("C:\\opus\\Misc\\Sysmess");
  b.UserFile = dos::Text<255>::Make("C:\\Opus\\USER");
  b.SystemPath = dos::Text<255>::Make("C:\\OPUS");
  b.PauseAfterDisplay = 1;
  b.CheckRcvdMail = 1;
  b.CheckPrivilege = 0;
  b.DirectScreenWrite = 0;
  b.ExcludeAreas = 0;
  b.IncludeAreas = 0;
  b.RescanOnUpdate = 0;
  b.ShowMsgText = 0;
  b.EnableToAll = 0;
  b.ActivateLog = 0;
  b.OutputFormat = 4;
  b.NameColour = 138;
  b.AreaNoColour = 143;
  b.MessageNoColour = 142;
  b.DescriptionColour = 143;
  b.PunctuationColour = 139;
  b.HeaderColour = 139;
  b.TextColour = 131;
  b.AreaList.length = 20;
  return b;
}
ConfigBlock InitialConfig();

// The running program's block (VL3 only; lives in ".vl3cfg").
extern ConfigBlock Config;

// True when area n occupies a slot of AreaList.
bool AreaInList(const ConfigBlock& block, int area);

}  // namespace config
