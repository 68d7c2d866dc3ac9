// SPDX-License-Identifier: MIT
// VL3CONF: the settings of a vl3 or getvl3 program file from the command
// line, for a sysop who sets a board up from a script.  Every assignment
// is checked before anything is written, and the write is the editor's.
//
// The packaged programs stay as installed; a board keeps configured
// copies of its own (--setup), and an upgrade carries the old copies'
// settings into the new programs (--copy-settings, --export/--import).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "platform/dos/std_output.h"
#include "platform/dos/system.h"
#include "platform/program_file/program_block.h"
#include "programs/checked_end.h"
#include "programs/help_version.h"
#include "tools/conf_fields.h"
#include "tools/conf_transfer.h"
#include "tools/display_render.h"
#include "tools/quoting_hint.h"
#include "tools/system_reason.h"
#include "watch/standin_block.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vl3conf FILE [Field=Value ...]\n"
    "       vl3conf FILE --export\n"
    "       vl3conf FILE --import FROM-FILE|-\n"
    "       vl3conf --copy-settings FROM TO\n"
    "       vl3conf --setup DIR [--force]\n"
    "Prints the settings of a vl3 or getvl3 program file, or sets them.\n"
    "Paths as the editor stores them, flags yes/no, OutputFormat 1..4,\n"
    "colours 128..255 (decimal or $hex), AreaList=3,7,12 or +N / -N.\n"
    "--export prints every setting for --import; --copy-settings carries\n"
    "them from one copy to another; --setup puts configured copies of the\n"
    "installed vl3 and getvl3 into a board directory.  --version prints\n"
    "the version.\n";

// The most an import reads: an export is a few kilobytes.
constexpr std::streamsize kMaxImport = 1 << 20;

int Fail(const std::string& message) {
  con::WriteStandardError("vl3conf: " + message + "\n");
  return 2;
}

int Usage() {
  con::WriteStandardError(kUsage);
  return 2;
}

int UnknownOption(std::string_view word) {
  con::WriteStandardError("vl3conf: unknown option " + tools::SafeText(word) + "\n");
  return Usage();
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void Warn(const std::vector<std::string>& warnings) {
  std::string text;
  for (const std::string& w : warnings) text += "vl3conf: warning: " + w + "\n";
  con::WriteStandardError(text);
}

// A vl3 and the getvl3 in its directory should report alike: getvl3 is
// what the board runs at logon, and vl3 GETMAIL or a later hand-over
// would report otherwise.
void CheckPartner(const std::string& path, const tools::ProgramSettings& settings) {
  const bool is_vl3 = settings.kind == tools::ProgramKind::kVl3;
  const std::string partner = DirectoryOf(path) + (is_vl3 ? "/getvl3" : "/vl3");
  tools::ProgramSettings other;
  if (tools::LoadProgramSettings(partner, &other) != 0 || other.kind == settings.kind) return;
  const std::string& vl3 = is_vl3 ? path : partner;
  const std::string& getvl3 = is_vl3 ? partner : path;
  const std::vector<std::string> names = is_vl3 ? tools::ReporterDifferences(settings, other)
                                                : tools::ReporterDifferences(other, settings);
  if (names.empty()) return;
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  Warn({tools::SafeText(vl3) + " and " + tools::SafeText(getvl3) + " report differently: " + list +
        " (vl3conf --copy-settings " + tools::SafeText(vl3) + " " + tools::SafeText(getvl3) +
        " makes getvl3 report as vl3 does)"});
}

int Save(const std::string& path, const tools::ProgramSettings& before,
         const tools::ProgramSettings& after) {
  if (!tools::SameSettings(after, before)) {
    if (uint16_t rc = tools::SaveProgramSettings(path, after); rc != 0)
      return Fail("cannot write " + tools::SafeText(path) + ": " + tools::SystemReason(rc) +
                  "; nothing written");
  }
  return 0;
}

// The listing lines of the settings that an import or a copy changed,
// compared as exported, so a change only the export shows (letter case,
// an area list's gaps) is listed too.
std::string ChangedLines(const tools::ProgramSettings& before,
                         const tools::ProgramSettings& after) {
  const std::string was = tools::ExportSettings(before), now = tools::ExportSettings(after);
  auto line_of = [](const std::string& text, const std::string& name) {
    const size_t at = text.find("\n" + name + "=");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at + 1) - at);
  };
  std::string out;
  for (const config::Setting* s : config::SettingsOf(after.kind)) {
    const std::string name(s->name);
    if (line_of(was, name) != line_of(now, name)) out += tools::DescribeField(after, name) + "\n";
  }
  return out;
}

int Import(const std::string& path, const std::string& source) {
  tools::ProgramSettings settings;
  if (uint16_t rc = tools::LoadProgramSettings(path, &settings); rc != 0)
    return Fail(tools::SafeText(path) + ": " + tools::ProgramFileReason(rc));
  std::string text;
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::error_code dir_error;
    if (std::filesystem::is_directory(source, dir_error))
      return Fail(tools::SafeText(source) + ": " + std::strerror(EISDIR));
    errno = 0;
    std::ifstream in(source, std::ios::binary);
    if (!in)
      return Fail(tools::SafeText(source) + ": " +
                  (errno != 0 ? std::strerror(errno) : "cannot be read"));
    text.resize(static_cast<size_t>(kMaxImport) + 1);
    in.read(text.data(), kMaxImport + 1);
    text.resize(static_cast<size_t>(in.gcount()));
  }
  if (text.size() > static_cast<size_t>(kMaxImport))
    return Fail(tools::SafeText(source) + ": too long for settings");
  tools::ProgramSettings changed = settings;
  std::vector<std::string> warnings;
  std::string error;
  if (!tools::ImportSettings(text, &changed, &warnings, &error))
    return Fail((source == "-" ? std::string("standard input") : tools::SafeText(source)) + ": " +
                error + "; nothing written");
  Warn(warnings);
  if (int rc = Save(path, settings, changed); rc != 0) return rc;
  con::WriteStandardOutput(ChangedLines(settings, changed));
  CheckPartner(path, changed);
  return 0;
}

int CopySettings(const std::string& from_path, const std::string& to_path) {
  tools::ProgramSettings from, to;
  if (uint16_t rc = tools::LoadProgramSettings(from_path, &from); rc != 0)
    return Fail(tools::SafeText(from_path) + ": " + tools::ProgramFileReason(rc));
  if (uint16_t rc = tools::LoadProgramSettings(to_path, &to); rc != 0)
    return Fail(tools::SafeText(to_path) + ": " + tools::ProgramFileReason(rc));
  tools::ProgramSettings changed = to;
  std::vector<std::string> warnings;
  std::string error;
  if (!tools::CopySettings(from, &changed, &warnings, &error))
    return Fail(tools::SafeText(from_path) + " to " + tools::SafeText(to_path) + ": " + error +
                "; nothing written");
  Warn(warnings);
  if (int rc = Save(to_path, to, changed); rc != 0) return rc;
  con::WriteStandardOutput(ChangedLines(to, changed));
  CheckPartner(to_path, changed);
  return 0;
}

// A copy in the board directory may be replaced when it is missing or
// still holds the settings that --setup gives it; anything else is a
// sysop's configured copy (or no program of ours) and stays unless told.
bool MayReplace(const std::string& target, const tools::ProgramSettings& fresh,
                const tools::ProgramSettings& set_up, std::string* why) {
  tools::ProgramSettings there;
  const uint16_t rc = tools::LoadProgramSettings(target, &there);
  if (rc == 2) return true;
  if (rc != 0 || there.kind != fresh.kind) {
    *why = tools::SafeText(target) + " is there and is not a " +
           std::string(tools::ProgramName(fresh.kind)) + " program file";
    return false;
  }
  if (tools::SameSettings(there, fresh) || tools::SameSettings(there, set_up)) return true;
  *why = tools::SafeText(target) + " is a configured copy";
  return false;
}

// The DOS stand-ins beside the programs, for a board inside an emulator:
// GETVL3.COM learns where getvl3 writes the display files.  A file of the
// name (in any letter case) that is no stand-in of ours stays unless told.
std::string StandinRefusals(const std::string& dir, bool force) {
  if (force) return {};
  std::string refusals;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    for (const char* standin : watch::kStandinNames) {
      if (!dos::SameIgnoringAsciiCase(name, standin)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!watch::IsStandin(bytes))
        refusals += "vl3conf: " + tools::SafeText(dir + "/" + name) +
                    " is there and is not a stand-in of vl3's; --force replaces it\n";
    }
  }
  return refusals;
}

// "" when done (or there are no stand-ins), else the failure.
std::string CopyStandins(const std::string& home, const std::string& dir,
                         const std::string& output_path, std::string* out) {
  const std::string from = watch::StandinDirectory(home);
  if (from.empty()) {
    *out += "no DOS stand-ins installed (VL3.COM, GETVL3.COM: built with nasm)\n";
    return {};
  }
  for (const char* standin : watch::kStandinNames) {
    std::string target = dir + "/" + standin;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
      if (dos::SameIgnoringAsciiCase(entry.path().filename().string(), standin))
        target = entry.path().string();
    std::ifstream in(from + "/" + standin, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!watch::SetStandinOutputPath(&bytes, output_path))
      return tools::SafeText(from + "/" + standin) + ": not a stand-in of vl3's";
    std::ofstream to(target, std::ios::binary | std::ios::trunc);
    to << bytes;
    to.close();
    if (!to) return "cannot write " + tools::SafeText(target);
    *out += tools::SafeText(target) + ": the DOS stand-in\n";
  }
  return {};
}

int Setup(const std::string& dir, bool force) {
  tools::ProgramSettings probe;
  if (tools::LoadProgramSettings(dir + "/.", &probe) == 3)
    return Fail(tools::SafeText(dir) + ": no such directory");
  // The installed programs are the ones beside this one; they stay as
  // installed, so a board directory is never theirs.
  const std::string home = DirectoryOf(dos::Arg(0));
  std::error_code same_error;
  if (std::filesystem::equivalent(dir, home, same_error))
    return Fail(tools::SafeText(dir) +
                " holds the installed programs; a board keeps its copies elsewhere");
  struct Program {
    std::string installed, target;
    tools::ProgramSettings fresh, set_up;
  } programs[2] = {{home + "/vl3", dir + "/vl3", {}, {}},
                   {home + "/getvl3", dir + "/getvl3", {}, {}}};
  for (Program& p : programs) {
    if (uint16_t rc = tools::LoadProgramSettings(p.installed, &p.fresh); rc != 0)
      return Fail(tools::SafeText(p.installed) + ": " + tools::ProgramFileReason(rc));
    p.set_up = p.fresh;
  }
  if (programs[0].fresh.kind != tools::ProgramKind::kVl3 ||
      programs[1].fresh.kind != tools::ProgramKind::kGetvl3)
    return Fail(tools::SafeText(home) + " does not hold vl3 and getvl3");
  // getvl3 reports as vl3 does from the start, as after the editor's save.
  std::vector<std::string> warnings;
  std::string error;
  tools::CopySettings(programs[0].fresh, &programs[1].set_up, &warnings, &error);

  std::string refusals;
  for (const Program& p : programs) {
    std::string why;
    if (!force && !MayReplace(p.target, p.fresh, p.set_up, &why))
      refusals += "vl3conf: " + why + "; --force replaces it\n";
  }
  refusals += StandinRefusals(dir, force);
  if (!refusals.empty()) {
    con::WriteStandardError(refusals + "vl3conf: nothing copied\n");
    return 2;
  }
  std::string out;
  for (const Program& p : programs) {
    if (uint16_t rc = dos::CopyProgramFile(p.installed, p.target); rc != 0)
      return Fail("cannot copy " + tools::SafeText(p.installed) + " to " +
                  tools::SafeText(p.target) + ": " + tools::SystemReason(rc));
    out += tools::SafeText(p.target) + ": a copy of " + tools::SafeText(p.installed) + "\n";
  }
  if (uint16_t rc = tools::SaveProgramSettings(programs[1].target, programs[1].set_up); rc != 0)
    return Fail("cannot write " + tools::SafeText(programs[1].target) + ": " +
                tools::SystemReason(rc));
  out += tools::SafeText(programs[1].target) + ": reports as " +
         tools::SafeText(programs[0].target) + " does\n";
  if (std::string error = CopyStandins(home, dir, programs[1].set_up.getvl3.OutputPath.Get(), &out);
      !error.empty())
    return Fail(error);
  con::WriteStandardOutput(out);
  return 0;
}

int PrintOrAssign(const std::string& path, int argc, char** argv) {
  tools::ProgramSettings settings;
  if (uint16_t rc = tools::LoadProgramSettings(path, &settings); rc != 0)
    return Fail(tools::SafeText(path) + ": " + tools::ProgramFileReason(rc));

  if (argc == 2) {
    std::string out;
    for (const std::string& line : tools::DescribeSettings(settings)) out += line + "\n";
    con::WriteStandardOutput(out);
    CheckPartner(path, settings);
    return 0;
  }

  tools::ProgramSettings changed = settings;
  std::string errors;
  // Warnings do not stop the write; they are printed once it is done.
  std::vector<std::string> warnings;
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    const std::string_view assignment = argv[i];
    std::string error;
    if (!tools::ApplyAssignment(&changed, assignment, &error)) {
      errors += "vl3conf: " + error + "\n";
      continue;
    }
    const size_t eq = assignment.find('=');
    const std::string name = tools::CanonicalFieldName(changed.kind, assignment.substr(0, eq));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    const std::string warning = tools::ShellEatenWarning(*tools::FindSettingOf(changed.kind, name),
                                                         assignment.substr(eq + 1));
    if (!warning.empty()) warnings.push_back(warning);
  }
  if (!errors.empty()) {
    con::WriteStandardError(errors + "vl3conf: nothing written\n");
    return 2;
  }
  if (int rc = Save(path, settings, changed); rc != 0) return rc;
  std::string out;
  for (const std::string& n : names) out += tools::DescribeField(changed, n) + "\n";
  con::WriteStandardOutput(out);
  if (!warnings.empty()) Warn(warnings);
  CheckPartner(path, changed);
  return 0;
}

int Run(int argc, char** argv) {
  if (programs::AnswerHelpOrVersion(argc, argv, "vl3conf", kUsage)) return 0;
  if (argc < 2) return Usage();
  const std::string_view first = argv[1];
  if (first == "--copy-settings") return argc == 4 ? CopySettings(argv[2], argv[3]) : Usage();
  if (first == "--setup") {
    if (argc == 3) return Setup(argv[2], false);
    if (argc == 4 && std::string_view(argv[3]) == "--force") return Setup(argv[2], true);
    return Usage();
  }
  if (!first.empty() && first[0] == '-') return UnknownOption(first);
  const std::string path = argv[1];
  if (argc >= 3 && std::string_view(argv[2]) == "--export") {
    if (argc != 3) return Usage();
    tools::ProgramSettings settings;
    if (uint16_t rc = tools::LoadProgramSettings(path, &settings); rc != 0)
      return Fail(tools::SafeText(path) + ": " + tools::ProgramFileReason(rc));
    con::WriteStandardOutput(tools::ExportSettings(settings));
    CheckPartner(path, settings);
    return 0;
  }
  if (argc >= 3 && std::string_view(argv[2]) == "--import")
    return argc == 4 ? Import(path, argv[3]) : Usage();
  return PrintOrAssign(path, argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return programs::CheckedEnd("vl3conf", Run(argc, argv), 2); }
