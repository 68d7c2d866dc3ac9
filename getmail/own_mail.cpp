// SPDX-License-Identifier: MIT
#include "getmail/own_mail.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "getmail/message_reader.h"

namespace getmail {

namespace {

// The entries of one mail record that are the caller's.
struct Screened {
  MailRecord Mail{};
  std::vector<MessageBlock> Texts;
  int Personal = 0;  // entries addressed to the caller by name
  int Foreign = 0;   // entries addressed to someone else
};

Screened Screen(const MailRecord& record, const AreaPathTable& paths, std::string_view name,
                bool with_texts) {
  Screened out;
  out.Mail.UserNo = record.UserNo;
  const size_t bytes = with_texts ? kBlockSize : sizeof(indexer::MsgHeader);
  int kept = 0;
  for (int k = 0; k < record.MsgCount && k < kMaxEntries; ++k) {
    const uint8_t area = record.AreaNos[k];
    const int16_t stored = record.MsgNos[k];
    const int number = stored > kMarkOffset ? stored - kMarkOffset : stored;
    if (area == 0 || area > kMaxArea || number < 1) continue;
    MessageBlock block;
    size_t got = 0;
    if (!LoadMessageBlock(paths[area], stored, bytes, &block, &got)) continue;
    if (got < offsetof(indexer::MsgHeader, subject)) continue;
    indexer::MsgHeader header;
    std::memcpy(&header, block.data(), sizeof header);
    const Addressee to = AddresseeOf(header, name);
    if (to == Addressee::kOther) {
      ++out.Foreign;
      continue;
    }
    if (to == Addressee::kCaller) ++out.Personal;
    out.Mail.AreaNos[kept] = area;
    out.Mail.MsgNos[kept] = stored;
    ++kept;
    if (with_texts) out.Texts.push_back(block);
  }
  out.Mail.MsgCount = static_cast<int16_t>(kept);
  return out;
}

}  // namespace

Addressee AddresseeOf(const indexer::MsgHeader& header, std::string_view caller_name) {
  if (indexer::FieldText(header.toUserName) == caller_name) return Addressee::kCaller;
  if (indexer::IsAllUsers(header)) return Addressee::kAllUsers;
  return Addressee::kOther;
}

bool KeepOwnMail(bool with_texts, CallerMail* caller) {
  std::vector<MailRecord> records = caller->Records;
  if (records.empty()) records.push_back(caller->Mail);
  // Of users who share a key, the caller's record is the one with mail to
  // the caller's name; failing that, one with nobody else's mail in it
  // (a record of All-Users mail alone); failing that, the first.
  std::vector<Screened> screened;
  for (const MailRecord& record : records) {
    screened.push_back(Screen(record, caller->AreaPaths, caller->Name, with_texts));
    if (screened.back().Personal > 0) break;
  }
  size_t pick = 0;
  if (screened.back().Personal > 0) {
    pick = screened.size() - 1;
  } else {
    for (size_t i = 0; i < screened.size(); ++i) {
      if (screened[i].Foreign == 0) {
        pick = i;
        break;
      }
    }
  }
  Screened chosen = std::move(screened[pick]);
  caller->UserNo = chosen.Mail.UserNo;
  caller->Mail = chosen.Mail;
  caller->Texts = std::move(chosen.Texts);
  return caller->Mail.MsgCount > 0;
}

}  // namespace getmail
