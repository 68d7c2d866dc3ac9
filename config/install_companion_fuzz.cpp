// SPDX-License-Identifier: MIT
// GETVL3's install of the companion data file GETVL3.DAT made from the
// input.  The program file is not written here: the fuzzer provides its
// own WriteConfigToExe, which only checks what it is handed, so the run
// exercises everything up to the save and the settings taken from it.
#include <cstring>
#include <string>

#include "config/companion_config.h"
#include "config/save_config.h"
#include "fuzz/fuzz_support.h"
#include "getmail/settings_from_block.h"
#include "platform/dos/dos_dir.h"

using namespace fuzzsupport;

namespace {

const void* handed = nullptr;
uint16_t handed_size = 0;

const std::string& Dir() {
  static const std::string dir = ScratchDir("install");
  return dir;
}

}  // namespace

namespace config {
uint16_t WriteConfigToExe(const void* block, uint16_t size) {
  handed = block;
  handed_size = size;
  return 0;
}
}  // namespace config

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshRun();
  config::Companion = config::InitialCompanion();
  handed = nullptr;
  Require(dos::ChangeDir(Dir()) == 0, "scratch directory entered");
  const std::string file = Dir() + "/getvl3.dat";
  WriteHostFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

  const int code = Guarded([] { config::InstallCompanionConfig(); });
  if (size < sizeof(config::CompanionConfig)) {
    Require(code == 100, "a short data file ends with a read error");
    Require(handed == nullptr, "nothing is saved from a short data file");
    ::unlink(file.c_str());
    return 0;
  }
  Require(code == -1, "a whole data file installs");
  Require(handed == &config::Companion && handed_size == sizeof(config::CompanionConfig),
          "the companion block is saved");
  Require(std::memcmp(&config::Companion, data, sizeof(config::CompanionConfig)) == 0,
          "the block is the data file's record as it lies");
  Require(access(file.c_str(), F_OK) != 0, "the data file is deleted once read");

  const getmail::Settings s = getmail::GetMailSettingsFrom(config::Companion);
  for (const std::string* path : {&s.OutputPath, &s.MailFile, &s.NoMailFile, &s.LinkFile})
    Require(path->size() <= 40, "a damaged length byte is clamped to the field");
  return 0;
}
