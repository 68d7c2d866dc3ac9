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
#include "platform/program_block.h"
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

  const std::vector<std::string> assignments = {
      "OutputPath=c:\\board\\out.bbs", "MailFile=C:\\BOARD\\MISC\\MAIL", "NoMailFile=c:\\board\\nomail",
      "LinkFile=C:\\BOARD\\MISC\\LINK.BBS", "UserFile=C:\\BOARD\\USERS", "SystemPath=D:\\BBS",
      "PauseAfterDisplay=no", "CheckRcvdMail=off", "CheckPrivilege=yes", "DirectScreenWrite=on",
      "ExcludeAreas=1", "IncludeAreas=YES", "RescanOnUpdate=yes", "ShowMsgText=on",
      "EnableToAll=yes", "ActivateLog=1", "OutputFormat=2", "NameColour=$CB",
      "AreaNoColour=128", "MessageNoColour=255", "DescriptionColour=129",
      "PunctuationColour=200", "HeaderColour= 150", "TextColour=$a0", "AreaList=3,7,12",
      "AreaList=+5", "AreaList=-7"};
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
  ExpectOnlyBlockChanged(original, testboard::ReadBytes(vl3), vl3, config::kConfigSection, sizeof got);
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
  testboard::RunResult r =
      Conf({getvl3, "OutputPath=" + forty, "MailFile=c:\\m.bbs", "NoMailFile=C:\\N",
            "LinkFile=C:\\L", "PauseAfterDisplay=off", "ShowMsgText=yes", "ActivateLog=on",
            "OutputFormat=3", "NameColour=130", "AreaNoColour=131", "MessageNoColour=132",
            "DescriptionColour=133", "PunctuationColour=134", "HeaderColour=135",
            "TextColour=$FF"});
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
  ExpectOnlyBlockChanged(original, testboard::ReadBytes(getvl3), getvl3, config::kCompanionSection, sizeof got);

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
      {vl3, "NameColour=256"}, {vl3, "NameColour=12a"}, {vl3, "NameColour="},
      {vl3, "OutputFormat=5"}, {vl3, "ShowMsgText=maybe"}, {vl3, "OutputPath=a"},
      {vl3, "OutputPath="}, {vl3, "OutputPath=C:\\" + std::string(253, 'x')},
      {vl3, "AreaList=0"}, {vl3, "AreaList=100"}, {vl3, "AreaList=+"},
      {vl3, "ProgramTitle=MINE"}, {vl3, "NoSuchField=1"}, {vl3, "OutputFormat"},
      {getvl3, too_long_for_getvl3}, {getvl3, "UserFile=C:\\OPUS\\USER"},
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
  EXPECT_NE(r.err.find("access denied"), std::string::npos) << r.err;
  EXPECT_EQ(testboard::ReadBytes(vl3), vl3_bytes);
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
                  "\x16\x01\x8B" "Name:     \x16\x01\x8A\x06\x02\r\n"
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
  EXPECT_NE(r.err.find("file not found"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(RunProgram(BuiltProgram("vl3show"), {}, "").exit_code, 2);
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
  for (const char* program : {"vl3", "getvl3", "vl3show", "vl3conf"}) {
    const std::string path = stage.path() + "/usr/bin/" + program;
    EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path;
  }
  for (const char* page : {"vl3.1", "getvl3.1", "vl3conf.1", "vl3show.1"}) {
    const std::string path = stage.path() + "/usr/share/man/man1/" + page;
    EXPECT_EQ(testboard::ReadBytes(path), testboard::ReadBytes(std::string(VL3_SOURCE_DIR) + "/man/" + page)) << path;
  }
  // The installed vl3 still carries its settings block for vl3conf.
  r = Conf({stage.path() + "/usr/bin/vl3"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
