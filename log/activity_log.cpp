// SPDX-License-Identifier: MIT
#include "log/activity_log.h"

#include <cstdio>

#include "log/error_sites.h"
#include "platform/dos/dos_file.h"

namespace actlog {

namespace {

std::string ModeName(uint8_t mode) {
  switch (mode) {
    case kModeCompile: return "Compile";
    case kModeUpdate: return "Update";
    case kModeGetMail: return "GetMail";
    default: return "";
  }
}

}  // namespace

std::string TwoDigits(unsigned n) {
  std::string s = std::to_string(n);
  if (s.size() == 1) s = "0" + s;
  return s.substr(0, 2);
}

std::string LogStamp(const dos::Date& date, const dos::Time& time) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  int m = (date.month >= 1 && date.month <= 12) ? date.month : 1;
  std::string month(kMonths + (m - 1) * 3, 3);
  return "& " + TwoDigits(static_cast<unsigned>(date.day)) + " " + month + " " +
         TwoDigits(static_cast<unsigned>(time.hour)) + ":" +
         TwoDigits(static_cast<unsigned>(time.minute)) + ":" +
         TwoDigits(static_cast<unsigned>(time.second)) + " ";
}

std::string LogText(uint8_t mode, uint8_t code, const rt::ErrorAddr& address,
                    const std::string& message) {
  std::string name = ModeName(mode);
  if (!message.empty()) return "VL_3 " + name + " " + message;
  if (code > 0) {
    char num[8];
    std::snprintf(num, sizeof num, "%3u", static_cast<unsigned>(code));
    unsigned seg = address.set ? address.segment : 0;
    unsigned off = address.set ? address.offset : 0;
    return "VL_3 Error " + name + " " + num + " has Occurred at " + std::to_string(seg) + ":" +
           std::to_string(off);
  }
  return "VL_3 " + name + " Normal Termination";
}

void WriteLogEntry(uint8_t mode, uint8_t code, const rt::ErrorAddr& address,
                   const std::string& message, const std::string& note) {
  dos::File log;
  // The first entry creates the file.  It is created for appending, not
  // emptied: two board lines ending at once may both find no log yet.
  if (log.OpenAppend(kLogFile) != 0) rt::Strict(log.CreateForAppend(kLogFile), sites::kLogCreate);
  std::string line = LogStamp(dos::ReadClockDate(), dos::ReadClockTime()) +
                     LogText(mode, code, address, message.substr(0, 255));
  if (!note.empty()) {
    line += " - ";
    for (char c : note) line += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  }
  line += "\r\n";
  // One write: two board lines ending at once append whole lines.
  rt::Strict(log.Write(line), sites::kLogWrite);
  rt::Strict(log.Close(), sites::kLogClose);
}

}  // namespace actlog
