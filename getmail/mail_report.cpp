// SPDX-License-Identifier: MIT
#include "getmail/mail_report.h"

#include "config/display_names.h"
#include "getmail/display_codes.h"
#include "getmail/display_file.h"
#include "getmail/error_sites.h"
#include "getmail/message_reader.h"
#include "platform/dos/dos_dir.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace getmail {

namespace {

constexpr size_t kDescriptionLine = 80;
constexpr size_t kDescriptionMax = 60;

std::string CreateName(const std::string& output_path, const std::string& suffix) {
  return output_path + "\\Vlist" + suffix + ".bbs";
}

// The mail or no-mail screen at the head of the mail-list file, which is
// then open for appending; a missing screen is reported and the list
// starts empty.
void StartMailList(const std::string& source, const std::string& output_path,
                   const std::string& suffix, DisplayFile* list) {
  if (!list->CreateFrom(source, CreateName(output_path, suffix), sites::kListAppend,
                        sites::kListCreate)) {
    con::WriteLine(source + " Not Found");
  }
}

std::string PauseText(const Settings& s, bool with_trailing_blank) {
  return ColourCode(s.PunctuationColour) + "Press " + ColourCode(s.DescriptionColour) + "ENTER" +
         ColourCode(s.PunctuationColour) +
         (with_trailing_blank ? " to continue " : " to continue") + AnswerCode("");
}

// A listed message number: "r" for a marked one, in the colour in effect.
void AppendNumber(int16_t stored, const Settings& s, std::string* list) {
  int n = stored;
  if (n > kMarkOffset) {
    n -= kMarkOffset;
    *list += "r";
  }
  if (n != 0) *list += ColourCode(s.MessageNoColour) + std::to_string(n);
}

struct ListState {
  const Settings& s;
  MailRecord& m;
  const ListHooks& hooks;
  std::string& list;
  std::string description;
  bool first_area = true;

  bool Described() const { return s.OutputFormat >= 2 && s.OutputFormat <= 4; }

  void Read(int k, uint8_t area, int16_t stored) {
    if (s.ShowMsgText && hooks.read) hooks.read(k, area, stored, description);
  }

  // Every area once, at its first entry, with all of its numbers in record
  // order; the entries pulled forward are cleared so the outer loop skips them.
  void AreaBlock(int i) {
    const uint8_t a = m.AreaNos[i];
    if (s.OutputFormat != 4) list += kCrLf;
    list += ColourCode(s.HeaderColour);
    if (!first_area && (s.OutputFormat == 3 || s.OutputFormat == 4)) list += kCrLf;
    first_area = false;
    list += s.OutputFormat == 4 ? "Area:     " : "   Area ";
    list += ColourCode(s.AreaNoColour) + "#" + std::to_string(a);
    list += ColourCode(s.PunctuationColour) + " - ";
    if (Described()) description = hooks.describe ? hooks.describe(a) : std::string();
    Read(i, a, m.MsgNos[i]);
    if (Described()) {
      list += description;
      list += kCrLf;
      if (s.OutputFormat == 3) list += kCrLf;
      list += ColourCode(s.HeaderColour);
      list += s.OutputFormat == 4 ? "Msg(s):   " : "Message(s) - ";
    }
    AppendNumber(m.MsgNos[i], s, &list);
    m.MsgNos[i] = 0;
    for (int j = i; j < m.MsgCount; ++j) {
      if (m.AreaNos[j] != a || m.MsgNos[j] == 0) continue;
      list += ColourCode(s.PunctuationColour) + ",";
      AppendNumber(m.MsgNos[j], s, &list);
      Read(j, a, m.MsgNos[j]);
      m.MsgNos[j] = 0;
      m.AreaNos[j] = 0;
    }
  }
};

void WriteMailReport(const Settings& s, const std::string& suffix, CallerMail* caller) {
  DisplayFile text;
  text.Create(config::MessageTextPath(s.OutputPath, suffix), sites::kTextCreate);
  text.Write(
      "\x0B"
      "Do you want to Read mail [Y/n]" +
      AnswerCode("Yn") + " " + std::string(kIfNCode) + ShowCode("nul") + std::string(kCrLf));

  DisplayFile list;
  StartMailList(s.MailFile, s.OutputPath, suffix, &list);

  con::WriteInt(caller->Mail.MsgCount);
  con::WriteLine(" Messages Waiting ");

  ListHooks hooks;
  hooks.describe = [&](uint8_t area) { return AreaDescription(caller->AreaPaths[area], s); };
  // The text of entry k as it was read when the entry proved the caller's.
  hooks.read = [&](int k, uint8_t area, int16_t stored, const std::string& description) {
    if (static_cast<size_t>(k) < caller->Texts.size())
      WriteMessage(caller->AreaPaths[area], stored, caller->Texts[static_cast<size_t>(k)],
                   caller->Mail.MsgCount, description, s, &text);
  };
  list.Write(MailList(s, suffix, &caller->Mail, hooks));
  if (s.ShowMsgText) text.Write(ShowCode(s.LinkFile) + std::string(kCrLf));
  // The list links the texts: they are in place first.
  text.Close();
  list.Close();
}

void WriteNoMailReport(const Settings& s, const std::string& suffix) {
  DisplayFile list;
  StartMailList(s.NoMailFile, s.OutputPath, suffix, &list);
  if (s.PauseAfterDisplay) list.Write(PauseText(s, true));
  list.Close();
  // The message texts of an earlier caller must not stay behind for this one.
  const std::string text_path = config::MessageTextPath(s.OutputPath, suffix);
  if (dos::Exists(text_path)) {
    dos::File text;
    rt::Strict(text.Create(text_path), sites::kTextEmpty.open);
    rt::Strict(text.Close(), sites::kTextEmpty.close);
  }
}

}  // namespace

std::string MailList(const Settings& s, const std::string& task_suffix, MailRecord* mail,
                     const ListHooks& hooks) {
  std::string list(kCrLf);
  if (s.OutputFormat == 4)
    list += "Name:     " + ColourCode(s.NameColour) + std::string(kNameCode) + std::string(kCrLf);
  if (s.OutputFormat == 3)
    list += ColourCode(s.NameColour) + std::string(kNameCode) + std::string(kCrLf);

  ListState state{s, *mail, hooks, list, {}, true};
  for (int i = 0; i < mail->MsgCount; ++i)
    if (mail->AreaNos[i] != 0) state.AreaBlock(i);

  if (s.PauseAfterDisplay) {
    list += "\n\n\r";
    if (s.OutputFormat == 3) list += std::string(50, ' ');
    list += PauseText(s, false) + std::string(kCrLf);
  }
  if (s.ShowMsgText)
    list +=
        ColourCode(0x00) + ShowCode(s.OutputPath + "\\MSGBASE" + task_suffix) + std::string(kCrLf);
  if (!s.LinkFile.empty()) list += ColourCode(0x00) + ShowCode(s.LinkFile) + std::string(kCrLf);
  return list;
}

std::string QuotedDescription(std::string_view line, const Settings& s) {
  std::string d = ColourCode(s.PunctuationColour) + "\"" + ColourCode(s.DescriptionColour) +
                  std::string(line) + ColourCode(s.PunctuationColour) + "\"";
  if (d.size() > kDescriptionMax) d.resize(kDescriptionMax);
  return d;
}

namespace {

// A Dir.BBS that is there but cannot be read (an I/O error, its
// permissions, a FIFO in its place) would leave the area's description out
// of the caller's list without a word; one that is not there is the usual
// area without a description.
void SayDescriptionLeftOut(const std::string& area_dir) {
  std::string dos_path = area_dir;
  if (dos_path.back() != '\\' && dos_path.back() != '/') dos_path += '\\';
  dos::RenameNotedFailure(dos_path + "Dir.BBS");
  dos::SayHandledFailure("the area is listed without its description");
}

}  // namespace

std::string AreaDescription(const std::string& area_dir, const Settings& s) {
  if (area_dir.empty() || dos::ChangeDir(area_dir) != 0) return {};
  dos::File f;
  if (const uint16_t rc = f.OpenRead("Dir.BBS"); rc != 0) {
    if (rc != dos::kFileNotFound && rc != dos::kPathNotFound) SayDescriptionLeftOut(area_dir);
    return {};
  }
  // No more than the part of the first line that is shown: a Dir.BBS of
  // gigabytes without a line end costs one short read.
  char head[kDescriptionLine];
  size_t got = 0;
  const uint16_t rc = f.Read(head, sizeof head, &got);
  f.Close();
  if (rc != 0) {
    SayDescriptionLeftOut(area_dir);
    return {};
  }
  std::string line;
  for (size_t i = 0; i < got; ++i) {
    const auto b = static_cast<uint8_t>(head[i]);
    if (b == '\r' || b == '\n' || b == 0x1A) break;
    // No control code of the board's or AVATAR's, a NUL included, goes
    // from a description into a caller's list.
    line.push_back(b < 0x20 ? ' ' : static_cast<char>(b));
  }
  return QuotedDescription(line, s);
}

void WriteReport(bool has_mail, const Settings& settings, const std::string& task_suffix,
                 CallerMail* caller) {
  if (has_mail)
    WriteMailReport(settings, task_suffix, caller);
  else
    WriteNoMailReport(settings, task_suffix);
}

}  // namespace getmail
