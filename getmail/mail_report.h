// SPDX-License-Identifier: MIT
// The mail report: the sysop's mail or no-mail screen copied into the
// mail-list display file, the list of areas and message numbers in one of
// four layouts after it, and with ShowMsgText the message-text display
// file that the list links.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "getmail/caller_lookup.h"
#include "getmail/get_mail.h"

namespace getmail {

// Enters the area's directory and builds the quoted description from the
// first line of its Dir.BBS, cut to 60 characters; empty when either is
// missing.  The directory is left as it is: the flow restores its own.
std::string AreaDescription(const std::string& area_dir, const Settings& settings);

// What the list asks of the board while it is written: an area's
// description (formats 2 to 4), and with ShowMsgText each listed message
// for the message-text file (entry k of the record, the area, the number
// as stored, the area's description).
struct ListHooks {
  std::function<std::string(uint8_t area)> describe;
  std::function<void(int k, uint8_t area, int16_t stored, const std::string& description)> read;
};

// The mail list that follows the copied mail screen in the mail-list
// file, byte for byte: the line end, the name line, an area block for
// every area, the pause, the links.  Entries of *mail are consumed as
// they are listed.
std::string MailList(const Settings& settings, const std::string& task_suffix, MailRecord* mail,
                     const ListHooks& hooks);

// The description as the list shows it: the line in quotes, in the
// description and punctuation colours, cut to 60 characters.
std::string QuotedDescription(std::string_view line, const Settings& settings);

// Writes the report.  has_mail: the caller was found in the user index.
// Entries of caller->Mail are consumed as they are listed.
void WriteReport(bool has_mail, const Settings& settings, const std::string& task_suffix,
                 CallerMail* caller);

}  // namespace getmail
