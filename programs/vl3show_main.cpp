// SPDX-License-Identifier: MIT
// VL3SHOW: a board display file as the caller would see it, on the
// sysop's terminal, with the board's own codes spelled out.
#include <string>
#include <string_view>

#include "config/config_block.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/dos/std_output.h"
#include "platform/dos/system.h"
#include "programs/checked_end.h"
#include "programs/help_version.h"
#include "tools/conf_fields.h"
#include "tools/display_render.h"
#include "tools/display_show.h"
#include "tools/format_samples.h"
#include "tools/index_report.h"
#include "tools/system_reason.h"

// The settings the indexer's readers take as the running program's: for
// --index, those of the board's vl3.  A plain copy, not vl3's block: with
// this definition the linker takes no settings section into vl3show.
namespace config {
ConfigBlock Config{};
}  // namespace config

namespace {

constexpr std::string_view kUsage =
    "usage: vl3show FILE [--follow]\n"
    "       vl3show --formats PROGRAM\n"
    "       vl3show --index [NAME]\n"
    "Renders a board display file: AVATAR colours, code page 437, and the\n"
    "board's codes as [name], [answer Yn], [if N], [show FILE], [cls].\n"
    "--follow also renders the display files that show codes name.\n"
    "--formats renders the mail list in each of the four formats, in the\n"
    "colours and settings of a vl3 or getvl3 program file.  --index, in\n"
    "the board's directory, shows the index that its vl3 wrote; with a\n"
    "NAME, every message on the board to that name and whether the\n"
    "caller's list shows it, or why not, and the mail to names like it\n"
    "that reaches no one.  --version prints the version.\n";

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

// The board's vl3, beside which --index runs.
constexpr const char* kBoardVl3 = "vl3";

// The caller's list is made by the board's getvl3: with another
// OutputPath it reads another index than the one vl3 writes.
void WarnOfAnotherIndex(const config::ConfigBlock& vl3) {
  tools::ProgramSettings getvl3;
  if (tools::LoadProgramSettings("getvl3", &getvl3) != 0 ||
      getvl3.kind != tools::ProgramKind::kGetvl3)
    return;
  const std::string reads = getvl3.getvl3.OutputPath.Get();
  const std::string writes = vl3.OutputPath.Get();
  if (dos::AsciiUpper(reads) == dos::AsciiUpper(writes)) return;
  con::WriteStandardError("vl3show: warning: getvl3 reads the index in " + tools::SafeText(reads) +
                          ", vl3 writes it in " + tools::SafeText(writes) + "\n");
}

std::string index_name;
bool index_by_name = false;
std::string index_text;
bool index_done = false;

void IndexBody() {
  index_text = index_by_name ? tools::FormatNameReport(tools::ExamineName(index_name))
                             : tools::FormatIndexTable(tools::ReadIndexTable());
  index_done = true;
}

int ShowIndex(int argc, char** argv) {
  tools::ProgramSettings settings;
  const uint16_t rc = tools::LoadProgramSettings(kBoardVl3, &settings);
  if (rc != 0 || settings.kind != tools::ProgramKind::kVl3) {
    con::WriteStandardError(std::string("vl3show: ./") + kBoardVl3 + ": " +
                            (rc == 0 || rc == 100 ? std::string("not a vl3 program file")
                                                  : tools::ProgramFileReason(rc)) +
                            "\nvl3show: --index runs in the board's directory, beside its vl3\n");
    return 2;
  }
  config::Config = settings.vl3;
  WarnOfAnotherIndex(settings.vl3);
  if (argc == 3) {
    // Typed on a UTF-8 terminal; names in the board's files are code page
    // 437.  Bytes that are no such text are taken as they are.
    std::string bad;
    if (!tools::ToCp437(argv[2], &index_name, &bad)) index_name = argv[2];
    index_by_name = true;
  }
  dos::SetCommandLine(argc, argv);
  dos::StartDriveMappings();
  // The readers end a run as they end COMPILE: the line on standard error
  // says what failed.  Ctrl-Break ends it with 255.
  const int code = rt::RunProgram(IndexBody);
  if (!index_done) return code == 255 ? 255 : 2;
  con::WriteStandardOutput(index_text);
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
  if (argc >= 2 && std::string_view(argv[1]) == "--index") {
    if (argc > 3 || (argc == 3 && argv[2][0] == '\0')) {
      con::WriteStandardError(kUsage);
      return 2;
    }
    return ShowIndex(argc, argv);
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
