// SPDX-License-Identifier: MIT
// The get-mail side's readers: the last-caller file, the user index and
// the data index, made from the input (cut at "-8<-" in that order, then
// a message file 1.MSG).  Whatever the files hold, the run either ends as
// documented or yields a mail record that belongs to the caller and keeps
// the index limits; the report written from it then ends as documented
// too, in every output format.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "getmail/caller_lookup.h"
#include "getmail/get_mail.h"
#include "getmail/mail_report.h"
#include "getmail/own_mail.h"
#include "indexer/opus_files.h"
#include "platform/dos/dos_dir.h"

using namespace fuzzsupport;

namespace {

const std::string& Dir() {
  static const std::string dir = ScratchDir("lookup");
  return dir;
}

// The UserNo of the first user index record whose key is the caller's.
int16_t ExpectedUser(std::string_view users, const std::string& name) {
  for (size_t at = 0; at + 17 <= users.size(); at += 17) {
    // A length byte above 12 is clamped to the field, as every text is.
    if (static_cast<uint8_t>(users[at + 4]) < 12) continue;
    // Keys are compared up to their NUL.
    const indexer::UserKey key =
        indexer::KeyOf(reinterpret_cast<const uint8_t*>(users.data() + at + 5));
    if (name.compare(0, name.size(), reinterpret_cast<const char*>(key.data()), key.size()) != 0)
      continue;
    int16_t user_no;
    std::memcpy(&user_no, users.data() + at, 2);
    return user_no;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshRun();
  const auto parts = Parts(data, size, 4);
  WriteHostFile(Dir() + "/LASTUSER.BBS", parts[0]);
  WriteHostFile(Dir() + "/VL3_USER.BBS", parts[1]);
  WriteHostFile(Dir() + "/VL3_Data.BBS", parts[2]);
  // Area paths the data index may name, relative or on drive C:.
  MakeHostDir(Dir() + "/A");
  WriteHostFile(Dir() + "/A/1.MSG", parts[3]);
  WriteHostFile(Dir() + "/A/Dir.BBS", parts[3].substr(0, 100));
  setenv("VL3_DRIVE_C", Dir().c_str(), 1);
  Require(dos::ChangeDir(Dir()) == 0, "scratch directory entered");

  getmail::CallerMail caller;
  bool found = false;
  const int code = Guarded([&] {
    getmail::FindCaller('R', &caller);
    found = getmail::LookUpCallerMail(Dir(), &caller);
  });
  Require(caller.CallerName.size() == 12, "the caller's name is 12 bytes");
  Require(code == -1 || code == 0 || code == 99, "a lookup ends as documented");
  if (code != -1 || !found) return 0;

  const int16_t expected = ExpectedUser(parts[1], caller.CallerName);
  Require(expected > 0 && caller.UserNo == expected, "the first matching index record decides");
  Require(caller.Mail.UserNo == caller.UserNo, "the mail record is the caller's");
  Require(caller.Mail.MsgCount >= 0 && caller.Mail.MsgCount <= getmail::kMaxEntries,
          "MsgCount within 0..50");
  for (int k = 0; k < caller.Mail.MsgCount; ++k)
    Require(caller.Mail.AreaNos[k] <= getmail::kMaxArea, "entries name areas 0..99");
  for (const std::string& path : caller.AreaPaths)
    Require(path.size() <= 40, "area paths fit their field");

  // Of all that, only mail to the caller's whole name or to All-Users is
  // kept; the only message file there is is A\1.MSG.
  bool kept = false;
  Require(Guarded([&] { kept = getmail::KeepOwnMail(true, &caller); }) == -1,
          "screening has no ending");
  Require(kept == (caller.Mail.MsgCount > 0), "mail is left exactly when entries are kept");
  Require(caller.Texts.size() == static_cast<size_t>(caller.Mail.MsgCount),
          "one text per kept entry");
  if (kept) {
    indexer::MsgHeader h{};
    std::memcpy(&h, parts[3].data(), std::min(parts[3].size(), sizeof h));
    Require(indexer::FieldText(h.toUserName) == caller.Name || indexer::IsAllUsers(h),
            "a kept message is addressed to the caller or to All-Users");
  }

  getmail::Settings s;
  s.OutputPath = Dir();
  s.MailFile = Dir() + "/none";
  s.NoMailFile = Dir() + "/none";
  s.LinkFile = "C:\\LINK";
  s.ShowMsgText = 1;
  s.OutputFormat = static_cast<uint8_t>(size % 6);
  const int report = Guarded([&] { getmail::WriteReport(true, s, "", &caller); });
  Require(report == -1, "a report from a sound record is written without an ending");
  Require(dos::ChangeDir(Dir()) == 0, "scratch directory entered again");
  return 0;
}
