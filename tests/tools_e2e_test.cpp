// SPDX-License-Identifier: MIT
// vl3conf and vl3show as a sysop runs them: on copies of the built
// programs, and on display files of a small board.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/companion_config.h"
#include "config/config_block.h"
#include "platform/program_file/program_block.h"
#include "tests/testlib/board.h"

namespace {

using testboard::BuiltProgram;
using testboard::RunProgram;

testboard::RunResult Conf(const std::vector<std::string>& args) {
  return RunProgram(BuiltProgram("vl3conf"), args, "");
}

// The values of a listing, fed back as assignments ("Name=value"), for
// every settable field: the first word of a colour, all of a path.
std::vector<std::string> AssignmentsFromListing(const std::string& listing) {
  std::vector<std::string> out;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find(" = ");
    const size_t label = line.rfind("   (");
    if (eq == std::string::npos || label == std::string::npos || label < eq) continue;
    const std::string name = line.substr(0, eq);
    std::string value = line.substr(eq + 3, label - eq - 3);
    if (name == "ProgramTitle") continue;
    if (name.size() > 6 && name.compare(name.size() - 6, 6, "Colour") == 0)
      value = value.substr(0, value.find(' '));
    out.push_back(name + "=" + value);
  }
  return out;
}

// Outside the block the program file is left exactly as it was.
void ExpectOnlyBlockChanged(const std::string& before, const std::string& after,
                            const std::string& program, const char* section, size_t size) {
  uint64_t at = 0;
  ASSERT_EQ(dos::FindProgramBlock(program, section, size, &at), 0);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(before.compare(0, at, after, 0, at), 0);
  EXPECT_EQ(before.compare(at + size, std::string::npos, after, at + size, std::string::npos), 0);
}

TEST(Vl3ConfE2E, SetsEveryFieldOfVl3AndReadsItBack) {
  testboard::TempDir dir;
  const std::string vl3 = testboard::CopyProgram("vl3", dir.path());
  const std::string original = testboard::ReadBytes(vl3);

  const std::vector<std::string> assignments = {"OutputPath=c:\\board\\out.bbs",
                                                "MailFile=C:\\BOARD\\MISC\\MAIL",
                                                "NoMailFile=c:\\board\\nomail",
                                                "LinkFile=C:\\BOARD\\MISC\\LINK.BBS",
                                                "UserFile=C:\\BOARD\\USERS",
                                                "SystemPath=D:\\BBS",
                                                "PauseAfterDisplay=no",
                                                "CheckRcvdMail=off",
                                                "CheckPrivilege=yes",
                                                "DirectScreenWrite=on",
                                                "ExcludeAreas=1",
                                                "IncludeAreas=YES",
                                                "RescanOnUpdate=yes",
                                                "ShowMsgText=on",
                                                "EnableToAll=yes",
                                                "ActivateLog=1",
                                                "OutputFormat=2",
                                                "NameColour=$CB",
                                                "AreaNoColour=128",
                                                "MessageNoColour=255",
                                                "DescriptionColour=129",
                                                "PunctuationColour=200",
                                                "HeaderColour= 150",
                                                "TextColour=$a0",
                                                "AreaList=3,7,12",
                                                "AreaList=+5",
                                                "AreaList=-7"};
  std::vector<std::string> args = {vl3};
  args.insert(args.end(), assignments.begin(), assignments.end());
  testboard::RunResult r = Conf(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("OutputPath = C:\\BOARD\\OUT   (Output Files Destination)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("AreaList = 3,12,5   (Areas To Include or Exclude)\n"), std::string::npos);

  config::ConfigBlock want = config::MakeInitialBlock();
  want.OutputPath.Set("C:\\BOARD\\OUT");
  want.MailFile.Set("C:\\BOARD\\MISC\\MAIL");
  want.NoMailFile.Set("C:\\BOARD\\NOMAIL");
  want.LinkFile.Set("C:\\BOARD\\MISC\\LINK");
  want.UserFile.Set("C:\\BOARD\\USERS");
  want.SystemPath.Set("D:\\BBS");
  want.PauseAfterDisplay = 0;
  want.CheckRcvdMail = 0;
  want.CheckPrivilege = want.DirectScreenWrite = want.ExcludeAreas = want.IncludeAreas = 1;
  want.RescanOnUpdate = want.ShowMsgText = want.EnableToAll = want.ActivateLog = 1;
  want.OutputFormat = 2;
  want.NameColour = 203;
  want.AreaNoColour = 128;
  want.MessageNoColour = 255;
  want.DescriptionColour = 129;
  want.PunctuationColour = 200;
  want.HeaderColour = 150;
  want.TextColour = 160;
  want.AreaList.chars[0] = 3;
  want.AreaList.chars[2] = 12;
  want.AreaList.chars[3] = 5;
  config::ConfigBlock got{};
  ASSERT_EQ(dos::ReadProgramBlock(vl3, config::kConfigSection, &got, sizeof got), 0);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
  ExpectOnlyBlockChanged(original, testboard::ReadBytes(vl3), vl3, config::kConfigSection,
                         sizeof got);
  EXPECT_EQ(::access(vl3.c_str(), X_OK), 0);

  // What the listing prints sets the same block on a fresh copy.
  testboard::RunResult listing = Conf({vl3});
  ASSERT_EQ(listing.exit_code, 0);
  EXPECT_NE(listing.out.find("NameColour = 203 light cyan on red   (Name Colour)\n"),
            std::string::npos)
      << listing.out;
  testboard::TempDir other;
  const std::string fresh = testboard::CopyProgram("vl3", other.path());
  std::vector<std::string> again = {fresh};
  for (const std::string& a : AssignmentsFromListing(listing.out)) again.push_back(a);
  ASSERT_EQ(again.size(), 1u + 25u);
  // The list as printed is in slot order, so it fills slots 1 to 3; the
  // gap that -7 left is not kept.
  r = Conf(again);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  config::ConfigBlock round{};
  ASSERT_EQ(dos::ReadProgramBlock(fresh, config::kConfigSection, &round, sizeof round), 0);
  want.AreaList.chars[1] = 12;
  want.AreaList.chars[2] = 5;
  want.AreaList.chars[3] = 0;
  EXPECT_EQ(std::memcmp(&round, &want, sizeof round), 0);
  EXPECT_EQ(Conf({fresh}).out, listing.out);
}

TEST(Vl3ConfE2E, SetsEveryFieldOfGetvl3) {
  testboard::TempDir dir;
  const std::string getvl3 = testboard::CopyProgram("getvl3", dir.path());
  const std::string original = testboard::ReadBytes(getvl3);
  const std::string forty = "C:\\" + std::string(37, 'P');
  testboard::RunResult r = Conf(
      {getvl3, "OutputPath=" + forty, "MailFile=c:\\m.bbs", "NoMailFile=C:\\N", "LinkFile=C:\\L",
       "PauseAfterDisplay=off", "ShowMsgText=yes", "ActivateLog=on", "OutputFormat=3",
       "NameColour=130", "AreaNoColour=131", "MessageNoColour=132", "DescriptionColour=133",
       "PunctuationColour=134", "HeaderColour=135", "TextColour=$FF"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  config::CompanionConfig want = config::MakeInitialCompanion();
  want.OutputPath.Set(forty);
  want.MailFile.Set("C:\\M");
  want.NoMailFile.Set("C:\\N");
  want.LinkFile.Set("C:\\L");
  want.PauseAfterDisplay = 0;
  want.ShowMsgText = want.ActivateLog = 1;
  want.OutputFormat = 3;
  want.NameColour = 130;
  want.AreaNoColour = 131;
  want.MessageNoColour = 132;
  want.DescriptionColour = 133;
  want.PunctuationColour = 134;
  want.HeaderColour = 135;
  want.TextColour = 255;
  config::CompanionConfig got{};
  ASSERT_EQ(dos::ReadProgramBlock(getvl3, config::kCompanionSection, &got, sizeof got), 0);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
  ExpectOnlyBlockChanged(original, testboard::ReadBytes(getvl3), getvl3, config::kCompanionSection,
                         sizeof got);

  testboard::RunResult listing = Conf({getvl3});
  ASSERT_EQ(listing.exit_code, 0);
  EXPECT_NE(listing.out.find("OutputPath = " + forty + "   (Output Files Destination)\n"),
            std::string::npos);
  EXPECT_EQ(listing.out.find("UserFile"), std::string::npos);
  EXPECT_EQ(listing.out.find("AreaList"), std::string::npos);
}

TEST(Vl3ConfE2E, BadInputChangesNothing) {
  testboard::TempDir dir;
  const std::string vl3 = testboard::CopyProgram("vl3", dir.path());
  const std::string getvl3 = testboard::CopyProgram("getvl3", dir.path());
  const std::string vl3_bytes = testboard::ReadBytes(vl3);
  const std::string getvl3_bytes = testboard::ReadBytes(getvl3);
  const std::string too_long_for_getvl3 = "OutputPath=C:\\" + std::string(38, 'x');
  const std::vector<std::vector<std::string>> cases = {
      {vl3, "OutputFormat=2", "NameColour=127"},  // one bad value spoils the lot
      {vl3, "NameColour=256"},
      {vl3, "NameColour=12a"},
      {vl3, "NameColour="},
      {vl3, "OutputFormat=5"},
      {vl3, "ShowMsgText=maybe"},
      {vl3, "OutputPath=a"},
      {vl3, "OutputPath="},
      {vl3, "OutputPath=C:\\" + std::string(253, 'x')},
      {vl3, "AreaList=0"},
      {vl3, "AreaList=100"},
      {vl3, "AreaList=+"},
      {vl3, "ProgramTitle=MINE"},
      {vl3, "NoSuchField=1"},
      {vl3, "OutputFormat"},
      {getvl3, too_long_for_getvl3},
      {getvl3, "UserFile=C:\\OPUS\\USER"},
      {getvl3, "AreaList=1"},
  };
  for (const auto& args : cases) {
    testboard::RunResult r = Conf(args);
    EXPECT_EQ(r.exit_code, 2) << args.back();
    EXPECT_NE(r.err.find("vl3conf: "), std::string::npos) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
  }
  EXPECT_EQ(testboard::ReadBytes(vl3), vl3_bytes);
  EXPECT_EQ(testboard::ReadBytes(getvl3), getvl3_bytes);

  // Files that are no program of ours, or none at all.
  const std::string text = dir.path() + "/README";
  std::ofstream(text) << "not a program\n";
  for (const std::string& file : {text, dir.path() + "/missing", BuiltProgram("vl3show")}) {
    testboard::RunResult r = Conf({file, "OutputFormat=1"});
    EXPECT_EQ(r.exit_code, 2) << file;
    EXPECT_NE(r.err.find("vl3conf: "), std::string::npos) << file;
  }
  EXPECT_EQ(Conf({}).exit_code, 2);

  // A program file that may not be written stays as it was.
  ASSERT_EQ(::chmod(vl3.c_str(), 0555), 0);
  testboard::RunResult r = Conf({vl3, "OutputFormat=1"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  EXPECT_EQ(testboard::ReadBytes(vl3), vl3_bytes);
}

// A file that is no program file: the reason in the system's words, from
// both tools that read one.
TEST(Vl3ConfE2E, SaysWhyAFileIsNoProgramFile) {
  testboard::TempDir dir;
  const std::string text = dir.path() + "/README";
  std::ofstream(text) << "not a program\n";
  const struct {
    std::string file;
    const char* reason;
  } cases[] = {
      {dir.path(), "Is a directory"},
      {"/dev/null", "not a plain file"},
      {dir.path() + "/missing", "No such file or directory"},
      {dir.path() + "/none/vl3", "No such file or directory"},
      {text, "not a vl3 or getvl3 program file"},
  };
  for (const auto& c : cases) {
    const std::string line = c.file + ": " + c.reason + "\n";
    testboard::RunResult r = Conf({c.file});
    EXPECT_EQ(r.exit_code, 2) << c.file;
    EXPECT_EQ(r.err, "vl3conf: " + line);
    r = RunProgram(BuiltProgram("vl3show"), {"--formats", c.file}, "");
    EXPECT_EQ(r.exit_code, 2) << c.file;
    EXPECT_EQ(r.err, "vl3show: " + line);
  }
}

// An option neither tool knows is named, and nothing is run.
TEST(ToolsE2E, AnUnknownOptionIsNamed) {
  const std::string vl3 = BuiltProgram("vl3");
  const struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {"vl3conf", {"-V"}},
      {"vl3conf", {"--bogus", vl3}},
      {"vl3show", {"-V"}},
      {"vl3show", {vl3, "--bogus"}},
  };
  for (const auto& c : cases) {
    const testboard::RunResult r = RunProgram(BuiltProgram(c.program), c.args, "");
    const std::string& word = c.args[0][0] == '-' ? c.args[0] : c.args[1];
    EXPECT_EQ(r.exit_code, 2) << c.program << " " << word;
    EXPECT_EQ(r.err.rfind(std::string(c.program) + ": unknown option " + word + "\nusage: ", 0), 0u)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// C:\OPUS\VL3 typed without quotes reaches the program as C:OPUSVL3: the
// value is a path DOS would take (OPUSVL3 in drive C's current
// directory), so it is stored, with a word that says to quote it.
TEST(Vl3ConfE2E, WarnsOfValuesTheShellAte) {
  // Apart, so that neither is the other's partner to compare with.
  testboard::TempDir dir, other;
  const std::string vl3 = testboard::CopyProgram("vl3", dir.path());
  const std::string getvl3 = testboard::CopyProgram("getvl3", other.path());
  struct Case {
    std::string program, assignment;
    bool warned;
  } cases[] = {
      {vl3, "OutputPath=C:OPUSVL3", true},
      {vl3, "MailFile=c:opusmiscismail", true},
      {getvl3, "LinkFile=D:OPUSMISCSYSMESS", true},
      {vl3, "OutputPath=C:\\OPUS\\VL3", false},
      {vl3, "SystemPath=C:/OPUS", false},
      {vl3, "UserFile=\\OPUS\\USER", false},
      {vl3, "OutputPath=OPUS", false},
      {vl3, "OutputPath=C:", false},
      {vl3, "ShowMsgText=yes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    testboard::RunResult r = Conf({c.program, c.assignment});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string name = c.assignment.substr(0, c.assignment.find('='));
    if (c.warned) {
      EXPECT_EQ(r.err, "vl3conf: warning: " + name +
                           ": no backslash after the drive letter, as when a shell "
                           "ate the backslashes of an unquoted value; quote it: " +
                           name + "='C:\\OPUS\\VL3'\n");
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.out.rfind(name + " = ", 0), 0u) << r.out;
  }
}

// A vl3 set up by vl3conf works with the new settings.
TEST(Vl3ConfE2E, ConfiguredVl3CompilesIntoTheNewOutputPath) {
  testboard::Board board;
  board.SetUsers({{"Sysop", 100}, {"Jane Caller", 10}});
  board.AddArea(1, "MAIL");
  testboard::Message m;
  m.to = "Jane Caller";
  board.AddMessage("MAIL", 1, m);
  board.MakeDir("INDEX");
  const std::string vl3 = testboard::CopyProgram("vl3", board.Host("OPUS"));
  testboard::RunResult r = Conf({vl3, "OutputPath=c:\\index", "UserFile=C:\\OPUS\\USER.BBS"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = RunProgram(vl3, {"COMPILE"}, board.Host("OPUS"));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(board.Exists("INDEX/VL3_Data.BBS"));
  EXPECT_TRUE(board.Exists("INDEX/VL3_USER.BBS"));
  EXPECT_FALSE(board.Exists("OPUS/VL3_Data.BBS"));
}

TEST(Vl3ShowE2E, RendersPlainTextInAPipe) {
  testboard::Board board;
  // The link line is written in black on black: colour 0, a NUL byte.
  board.WriteFile("OPUS/VLIST.BBS",
                  "\x16\x01\x8B"
                  "Name:     \x16\x01\x8A\x06\x02\r\n"
                  "Press ENTER to continue\x0FR|\r\n" +
                      std::string("\x16\x01\x00", 3) +
                      "\x0FSC:\\OPUS\\MISC\\SYSMESS\r\n\x1B[2J\x07\xC9\xCD\xBB");
  board.WriteFile("OPUS/MISC/SYSMESS.BBS", "Goodbye\r\n");
  const std::string file = board.Host("OPUS/VLIST.BBS");
  testboard::RunResult r = RunProgram(BuiltProgram("vl3show"), {file}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Name:     [name]\nPress ENTER to continue[answer]\n"
            "[show C:\\OPUS\\MISC\\SYSMESS]\n^[[2J^G╔═╗");

  r = RunProgram(BuiltProgram("vl3show"), {"--follow", file}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\n==> C:\\OPUS\\MISC\\SYSMESS.BBS <==\nGoodbye\n"), std::string::npos)
      << r.out;

  r = RunProgram(BuiltProgram("vl3show"), {board.Host("OPUS/NONE.BBS")}, "");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(RunProgram(BuiltProgram("vl3show"), {}, "").exit_code, 2);
}

// A show code on a drive without a mapping: the followed file says which
// letter, and which variable maps it.
TEST(Vl3ShowE2E, FollowNamesTheUnmappedDrive) {
  testboard::Board board;
  board.WriteFile("OPUS/VLIST.BBS", "Mail\r\n\x0FSD:\\MISC\\BYE\r\n");
  const testboard::RunResult r =
      RunProgram(BuiltProgram("vl3show"), {"--follow", board.Host("OPUS/VLIST.BBS")}, "", {},
                 {{"VL3_DRIVE_D", ""}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("==> D:\\MISC\\BYE.BBS: drive D: is not mapped (set VL3_DRIVE_D) <==\n"),
            std::string::npos)
      << r.out;
}

// What a sysop does with a board's copies: set them up from the installed
// programs, and carry settings between copies.
class Vl3ConfCopiesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"vl3", "getvl3", "vl3conf"}) testboard::CopyProgram(p, installed_.path());
  }
  testboard::RunResult InstalledConf(const std::vector<std::string>& args,
                                     const std::string& input = {}) {
    return RunProgram(installed_.path() + "/vl3conf", args, "", input);
  }
  config::ConfigBlock Vl3Block(const std::string& path) {
    config::ConfigBlock b{};
    EXPECT_EQ(dos::ReadProgramBlock(path, config::kConfigSection, &b, sizeof b), 0) << path;
    return b;
  }
  config::CompanionConfig Getvl3Block(const std::string& path) {
    config::CompanionConfig b{};
    EXPECT_EQ(dos::ReadProgramBlock(path, config::kCompanionSection, &b, sizeof b), 0) << path;
    return b;
  }
  testboard::TempDir installed_;
  testboard::TempDir board_;
};

TEST_F(Vl3ConfCopiesE2E, SetupCopiesTheInstalledProgramsAndKeepsConfiguredCopies) {
  const std::string vl3 = board_.path() + "/vl3", getvl3 = board_.path() + "/getvl3";
  testboard::RunResult r = InstalledConf({"--setup", board_.path()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testboard::ReadBytes(vl3), testboard::ReadBytes(installed_.path() + "/vl3"));
  EXPECT_EQ(::access(vl3.c_str(), X_OK), 0);
  EXPECT_EQ(::access(getvl3.c_str(), X_OK), 0);
  // getvl3 reports as vl3 does from the start: vl3's link file.
  EXPECT_EQ(Getvl3Block(getvl3).LinkFile.Get(), Vl3Block(vl3).LinkFile.Get());
  EXPECT_EQ(Conf({vl3}).err, "");

  // Copies as set up are replaced again; a configured one is not.
  EXPECT_EQ(InstalledConf({"--setup", board_.path()}).exit_code, 0);
  ASSERT_EQ(Conf({getvl3, "ShowMsgText=yes"}).exit_code, 0);
  const std::string configured = testboard::ReadBytes(getvl3);
  r = InstalledConf({"--setup", board_.path()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find(getvl3 + " is a configured copy; --force replaces it"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("nothing copied"), std::string::npos);
  EXPECT_EQ(testboard::ReadBytes(getvl3), configured);
  r = InstalledConf({"--setup", board_.path(), "--force"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Getvl3Block(getvl3).ShowMsgText, 0);

  // Something else under the name is no copy to replace; neither is
  // anything done for a directory that is not there.
  testboard::WriteBytes(vl3, "notes\n");
  r = InstalledConf({"--setup", board_.path()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("is there and is not a vl3 program file"), std::string::npos) << r.err;
  EXPECT_EQ(testboard::ReadBytes(vl3), "notes\n");
  // The installed programs themselves are never a board's copies.
  const std::string installed_getvl3 = testboard::ReadBytes(installed_.path() + "/getvl3");
  r = InstalledConf({"--setup", installed_.path() + "/."});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("holds the installed programs"), std::string::npos) << r.err;
  EXPECT_EQ(testboard::ReadBytes(installed_.path() + "/getvl3"), installed_getvl3);
  r = InstalledConf({"--setup", board_.path() + "/none"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("no such directory"), std::string::npos) << r.err;
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--setup"},
                                             {"--setup", board_.path(), "--forc"},
                                             {"--copy-settings", vl3},
                                             {vl3, "--import"},
                                             {vl3, "--export", "x"},
                                             {"--bogus"}})
    EXPECT_EQ(InstalledConf(bad).exit_code, 2) << bad.back();
}

// An export lost to a full disk is empty, or holds its first line alone:
// importing it must not pass for an upgrade that carried every setting.
// Nor is a file without that first line taken for settings.
TEST_F(Vl3ConfCopiesE2E, AnImportWithoutTheHeaderOrASettingIsRefused) {
  const std::string vl3 = testboard::CopyProgram("vl3", board_.path());
  const std::string pristine = testboard::ReadBytes(vl3);
  const std::string empty = board_.path() + "/empty.settings";
  const std::string header = board_.path() + "/header.settings";
  const std::string headless = board_.path() + "/headless.settings";
  testboard::WriteBytes(empty, "");
  testboard::WriteBytes(header, "# vl3 settings\n");
  testboard::WriteBytes(headless, "ShowMsgText=yes\n");
  const std::string no_header = ": no \"# vl3 settings\" line first: not a settings export";
  const struct {
    std::string source, input, err;
  } cases[] = {
      {empty, "", empty + ": holds no setting; nothing written"},
      {header, "", header + ": holds no setting; nothing written"},
      {"-", "", "standard input: holds no setting; nothing written"},
      {"-", "\n# vl3 settings\n\n", "standard input: holds no setting; nothing written"},
      {headless, "", headless + no_header + "; nothing written"},
      {"-", "\nOutputFormat=2\n# vl3 settings\n",
       "standard input" + no_header + "; nothing written"},
      {board_.path(), "", board_.path() + ": Is a directory"},
      {board_.path() + "/missing", "", board_.path() + "/missing: No such file or directory"},
  };
  for (const auto& c : cases) {
    const testboard::RunResult r =
        RunProgram(BuiltProgram("vl3conf"), {vl3, "--import", c.source}, "", c.input);
    EXPECT_EQ(r.exit_code, 2) << c.source;
    EXPECT_EQ(r.err, "vl3conf: " + c.err + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(testboard::ReadBytes(vl3), pristine);
}

TEST_F(Vl3ConfCopiesE2E, ExportImportAndCopyCarryEverySettingUnchanged) {
  const std::string old_vl3 = testboard::CopyProgram("vl3", board_.path());
  ASSERT_EQ(Conf({old_vl3, "OutputPath=C:\\BOARD\\" + std::string(50, 'O'), "MailFile=C:\\M",
                  "PauseAfterDisplay=no", "CheckPrivilege=yes", "EnableToAll=yes", "OutputFormat=2",
                  "NameColour=$CB", "AreaList=3,7,12", "AreaList=-7"})
                .exit_code,
            0);
  // The export keeps what the editor's rules would not: the gap in the
  // area list, a lower-case letter.
  testboard::PatchBlock(old_vl3, config::kConfigSection, offsetof(config::ConfigBlock, UserFile),
                        std::string("\x0C"
                                    "C:\\Opus\\user",
                                    13));
  const config::ConfigBlock want = Vl3Block(old_vl3);
  testboard::RunResult exported = Conf({old_vl3, "--export"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_NE(exported.out.find("\nUserFile=C:\\Opus\\user\nSystemPath=C:\\OPUS\n"),
            std::string::npos)
      << exported.out;
  EXPECT_NE(exported.out.find("\nAreaList=3,,12\n"), std::string::npos);
  const std::string file = board_.path() + "/vl3.settings";
  testboard::WriteBytes(file, exported.out);

  testboard::TempDir fresh;
  for (const std::string& source : {file, std::string("-")}) {
    SCOPED_TRACE(source);
    const std::string vl3 = testboard::CopyProgram("vl3", fresh.path());
    const std::string pristine = testboard::ReadBytes(vl3);
    testboard::RunResult r = RunProgram(BuiltProgram("vl3conf"), {vl3, "--import", source}, "",
                                        source == "-" ? exported.out : "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("NameColour = 203"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("TextColour"), std::string::npos) << r.out;  // unchanged, not listed
    const config::ConfigBlock got = Vl3Block(vl3);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    ExpectOnlyBlockChanged(pristine, testboard::ReadBytes(vl3), vl3, config::kConfigSection,
                           sizeof got);
  }

  // The upgrade: a new program file, the old settings.
  testboard::TempDir upgraded;
  const std::string new_vl3 = testboard::CopyProgram("vl3", upgraded.path());
  const std::string new_getvl3 = testboard::CopyProgram("getvl3", upgraded.path());
  testboard::RunResult r = Conf({"--copy-settings", old_vl3, new_vl3});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const config::ConfigBlock got = Vl3Block(new_vl3);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

  // vl3's reporter settings into getvl3, cut to 40 with a warning.
  r = Conf({"--copy-settings", new_vl3, new_getvl3});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("vl3conf: warning: OutputPath has 59 characters; getvl3 keeps the first 40: "
                       "C:\\BOARD\\" +
                       std::string(31, 'O') + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("report differently"), std::string::npos) << r.err;
  const config::CompanionConfig g = Getvl3Block(new_getvl3);
  EXPECT_EQ(g.OutputPath.Get(), "C:\\BOARD\\" + std::string(31, 'O'));
  EXPECT_EQ(g.MailFile.Get(), "C:\\M");
  EXPECT_EQ(g.OutputFormat, 2);
  EXPECT_EQ(g.NameColour, 203);
  EXPECT_EQ(g.PauseAfterDisplay, 0);
  testboard::RunResult same_by_import = Conf({new_getvl3, "--import", file});
  EXPECT_EQ(same_by_import.exit_code, 0) << same_by_import.err;
  EXPECT_EQ(same_by_import.out, "");

  // Never from getvl3 to vl3, by either way; the file stays as it was.
  const std::string before = testboard::ReadBytes(new_vl3);
  r = Conf({"--copy-settings", new_getvl3, new_vl3});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("getvl3's settings do not carry into vl3"), std::string::npos) << r.err;
  r = RunProgram(BuiltProgram("vl3conf"), {new_vl3, "--import", "-"}, "",
                 Conf({new_getvl3, "--export"}).out);
  EXPECT_EQ(r.exit_code, 2);
  r = RunProgram(BuiltProgram("vl3conf"), {new_vl3, "--import", "-"}, "",
                 "# vl3 settings\nShowMsgText=yes\nOutputFormat=9\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("standard input: line 3: OutputFormat: 9 is outside 1..4; nothing written"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Conf({new_vl3, "--import", board_.path() + "/none"}).exit_code, 2);
  EXPECT_EQ(testboard::ReadBytes(new_vl3), before);
}

TEST_F(Vl3ConfCopiesE2E, SaysSoWhenVl3AndTheGetvl3BesideItReportDifferently) {
  const std::string vl3 = testboard::CopyProgram("vl3", board_.path());
  const std::string getvl3 = testboard::CopyProgram("getvl3", board_.path());
  const std::string warning =
      "vl3conf: warning: " + vl3 + " and " + getvl3 + " report differently: ";
  // Out of the box they link different files after the list.
  EXPECT_NE(Conf({vl3}).err.find(warning + "LinkFile (vl3conf --copy-settings " + vl3 + " " +
                                 getvl3 + " makes getvl3 report as vl3 does)\n"),
            std::string::npos)
      << Conf({vl3}).err;
  ASSERT_EQ(Conf({"--copy-settings", vl3, getvl3}).exit_code, 0);
  EXPECT_EQ(Conf({vl3}).err, "");
  EXPECT_EQ(Conf({getvl3}).err, "");
  // Any change on either side, by any way of setting, is noticed.
  testboard::RunResult r = Conf({getvl3, "ShowMsgText=yes", "TextColour=200"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find(warning + "ShowMsgText, TextColour ("), std::string::npos) << r.err;
  EXPECT_NE(Conf({vl3}).err.find(warning + "ShowMsgText, TextColour ("), std::string::npos);
  EXPECT_NE(Conf({vl3, "--export"}).err.find(warning + "ShowMsgText, TextColour ("),
            std::string::npos);
  // The indexer's settings are vl3's own.
  ASSERT_EQ(Conf({"--copy-settings", vl3, getvl3}).exit_code, 0);
  r = Conf({vl3, "CheckPrivilege=yes", "UserFile=C:\\ELSE\\USER"});
  EXPECT_EQ(r.err, "");
}

TEST(Vl3ShowE2E, FormatsRendersTheProgramsOwnSettings) {
  testboard::TempDir dir;
  const std::string getvl3 = testboard::CopyProgram("getvl3", dir.path());
  ASSERT_EQ(Conf({getvl3, "OutputFormat=3", "LinkFile=C:\\BOARD\\BYE"}).exit_code, 0);
  testboard::RunResult r = RunProgram(BuiltProgram("vl3show"), {"--formats", getvl3}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("OutputFormat=1\n\n\n   Area #5 - 12,r15\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OutputFormat=3 (this program's)\n"), std::string::npos);
  EXPECT_EQ(r.out.find("OutputFormat=4 ("), std::string::npos);
  EXPECT_NE(r.out.find("[show C:\\BOARD\\BYE]\n"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);  // plain in a pipe

  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--formats"},
                                             {"--formats", BuiltProgram("vl3show")},
                                             {"--formats", dir.path() + "/none"},
                                             {"--formats", getvl3, "more"}}) {
    r = RunProgram(BuiltProgram("vl3show"), bad, "");
    EXPECT_EQ(r.exit_code, 2) << bad.back();
    EXPECT_EQ(r.out, "");
  }
}
}  // namespace

namespace {

// What make install does, into a staging directory.
TEST(InstallE2E, ProgramsAndPagesGoUnderDestdir) {
  testboard::TempDir stage;
  testboard::RunResult r =
      RunProgram("/usr/bin/env", {"cmake", "--install", BuiltProgram(""), "--prefix", "/usr"}, "",
                 {}, {{"DESTDIR", stage.path()}});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const char* program : {"vl3", "getvl3", "vl3show", "vl3conf", "vl3watch"}) {
    const std::string path = stage.path() + "/usr/bin/" + program;
    EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path;
  }
  for (const char* page : {"vl3.1", "getvl3.1", "vl3conf.1", "vl3show.1", "vl3watch.1"}) {
    const std::string path = stage.path() + "/usr/share/man/man1/" + page;
    EXPECT_EQ(testboard::ReadBytes(path),
              testboard::ReadBytes(std::string(VL3_SOURCE_DIR) + "/man/" + page))
        << path;
  }
  // The installed vl3 still carries its settings block for vl3conf.
  r = Conf({stage.path() + "/usr/bin/vl3"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
