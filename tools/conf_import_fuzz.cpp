// SPDX-License-Identifier: MIT
// vl3conf --import of the input, into a vl3 and into a getvl3: a refused
// import changes nothing; a taken one leaves every text within its
// field, and its export taken back gives the same settings again.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/conf_transfer.h"

using namespace fuzzsupport;

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (tools::ProgramKind kind : {tools::ProgramKind::kVl3, tools::ProgramKind::kGetvl3}) {
    tools::ProgramSettings target = tools::InitialSettings(kind);
    std::vector<std::string> warnings;
    std::string error;
    if (!tools::ImportSettings(text, &target, &warnings, &error)) {
      Require(tools::SameSettings(target, tools::InitialSettings(kind)),
              "a refused import changes nothing");
      Require(!error.empty(), "a refused import says why");
      continue;
    }
    for (const config::Setting* s : config::SettingsOf(kind)) {
      const config::Place& p = s->In(kind);
      if (p.IsText())
        Require(static_cast<const uint8_t*>(target.Block())[p.offset] <= p.capacity,
                "a text stays within its field");
    }
    tools::ProgramSettings again = tools::InitialSettings(kind);
    Require(tools::ImportSettings(tools::ExportSettings(target), &again, &warnings, &error),
            "an export is taken back");
    // The bytes after a text carry no meaning: compared as exported.
    Require(tools::ExportSettings(again) == tools::ExportSettings(target),
            "an export is taken back unchanged");
  }
  // Any bytes stored in a path come back from their export form.
  std::string back;
  Require(tools::DecodeExportText(tools::EncodeExportText(text), &back) && back == text,
          "every stored byte survives the export form");
  return 0;
}
