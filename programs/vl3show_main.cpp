// VL3SHOW: a board display file as the caller would see it, on the
// sysop's terminal, with the board's own codes spelled out.
#include <string>
#include <string_view>

#include "platform/std_output.h"
#include "programs/checked_end.h"
#include "programs/help_version.h"
#include "tools/conf_fields.h"
#include "tools/display_render.h"
#include "tools/display_show.h"
#include "tools/format_samples.h"
#include "tools/system_reason.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vl3show FILE [--follow]\n"
    "       vl3show --formats PROGRAM\n"
    "Renders a board display file: AVATAR colours, code page 437, and the\n"
    "board's codes as [name], [answer Yn], [if N], [show FILE], [cls].\n"
    "--follow also renders the display files that show codes name.\n"
    "--formats renders the mail list in each of the four formats, in the\n"
    "colours and settings of a vl3 or getvl3 program file.  --version\n"
    "prints the version.\n";

int ShowFormats(const std::string& program) {
  tools::ProgramSettings settings;
  if (uint16_t rc = tools::LoadProgramSettings(program, &settings); rc != 0) {
    con::WriteStandardError("vl3show: " + tools::SafeText(program) + ": " +
                            tools::ProgramFileReason(rc) + "\n");
    return 2;
  }
  con::WriteStandardOutput(tools::RenderFormatSamples(settings, con::StandardOutputIsTerminal()));
  return 0;
}

int Run(int argc, char** argv) {
  if (programs::AnswerHelpOrVersion(argc, argv, "vl3show", kUsage)) return 0;
  if (argc >= 2 && std::string_view(argv[1]) == "--formats") {
    if (argc != 3) {
      con::WriteStandardError(kUsage);
      return 2;
    }
    return ShowFormats(argv[2]);
  }
  std::string file;
  bool follow = false;
  bool have_file = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--follow" || arg == "-f") {
      follow = true;
    } else if (arg == "--help" || arg == "-h") {
      con::WriteStandardOutput(kUsage);
      return 0;
    } else if (!have_file && (arg.empty() || arg[0] != '-')) {
      file = arg;
      have_file = true;
    } else {
      if (!arg.empty() && arg[0] == '-')
        con::WriteStandardError("vl3show: unknown option " + tools::SafeText(arg) + "\n");
      con::WriteStandardError(kUsage);
      return 2;
    }
  }
  if (!have_file) {
    con::WriteStandardError(kUsage);
    return 2;
  }
  const tools::ShowOutput shown =
      tools::ShowDisplayFiles(file, follow, con::StandardOutputIsTerminal());
  con::WriteStandardOutput(shown.out);
  con::WriteStandardError(shown.err);
  return shown.exit_code;
}

}  // namespace

int main(int argc, char** argv) { return programs::CheckedEnd("vl3show", Run(argc, argv), 2); }
