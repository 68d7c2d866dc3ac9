// VL3CONF: the settings of a vl3 or getvl3 program file from the command
// line, for a sysop who sets a board up from a script.  Every assignment
// is checked before anything is written, and the write is the editor's.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/std_output.h"
#include "tools/conf_fields.h"
#include "tools/display_render.h"
#include "tools/dos_error_text.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vl3conf FILE [Field=Value ...]\n"
    "Prints the settings of a vl3 or getvl3 program file, or sets them.\n"
    "Paths as the editor stores them, flags yes/no, OutputFormat 1..4,\n"
    "colours 128..255 (decimal or $hex), AreaList=3,7,12 or +N / -N.\n";

// 100 is what the block search gives for a file without either block.
std::string LoadErrorText(uint16_t code) {
  return code == 100 ? "not a vl3 or getvl3 program file" : tools::DosErrorText(code);
}

int Fail(const std::string& message) {
  con::WriteStandardError("vl3conf: " + message + "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    con::WriteStandardError(kUsage);
    return 2;
  }
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    con::WriteStandardOutput(kUsage);
    return 0;
  }
  const std::string path = argv[1];
  tools::ProgramSettings settings;
  if (uint16_t rc = tools::LoadProgramSettings(path, &settings); rc != 0)
    return Fail(tools::SafeText(path) + ": " + LoadErrorText(rc));

  if (argc == 2) {
    std::string out;
    for (const std::string& line : tools::DescribeSettings(settings)) out += line + "\n";
    con::WriteStandardOutput(out);
    return 0;
  }

  tools::ProgramSettings changed = settings;
  std::string errors;
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    const std::string_view assignment = argv[i];
    std::string error;
    if (!tools::ApplyAssignment(&changed, assignment, &error)) {
      errors += "vl3conf: " + error + "\n";
      continue;
    }
    const std::string name =
        tools::CanonicalFieldName(changed.kind, assignment.substr(0, assignment.find('=')));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (!errors.empty()) {
    con::WriteStandardError(errors + "vl3conf: nothing written\n");
    return 2;
  }
  if (!tools::SameSettings(changed, settings)) {
    if (uint16_t rc = tools::SaveProgramSettings(path, changed); rc != 0)
      return Fail("cannot write " + tools::SafeText(path) + ": " + tools::DosErrorText(rc) +
                  "; nothing written");
  }
  std::string out;
  for (const std::string& n : names) out += tools::DescribeField(changed, n) + "\n";
  con::WriteStandardOutput(out);
  return 0;
}
