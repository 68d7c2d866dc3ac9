// SPDX-License-Identifier: MIT
#include "getmail/message_reader.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "getmail/caller_lookup.h"
#include "getmail/display_codes.h"
#include "getmail/error_sites.h"
#include "indexer/opus_files.h"
#include "platform/dos/dir_files.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"

namespace getmail {

namespace {

constexpr uint8_t kBlank = 0x20;

// Positions are 1-based; outside 1..2048 a position holds none of the bytes
// looked for and is never written.
constexpr long kLast = static_cast<long>(kBlockSize);

uint8_t At(const MessageBlock& b, long p) {
  return p >= 1 && p <= kLast ? b[static_cast<size_t>(p - 1)] : 0xFF;
}

void Set(MessageBlock& b, long p, uint8_t v) {
  if (p >= 1 && p <= kLast) b[static_cast<size_t>(p - 1)] = v;
}

bool WordAt(const MessageBlock& b, long p, const char* w) {
  for (long i = 0; w[i] != 0; ++i)
    if (At(b, p + i) != static_cast<uint8_t>(w[i])) return false;
  return true;
}

// Bytes below 0x20 other than CR, LF and TAB are the board's control codes
// and AVATAR or ANSI introducers; from a message they are shown as blanks,
// so no message can make the board act for the next reader.
constexpr std::array<char, 256> InertBytes() {
  std::array<char, 256> shown{};
  for (int u = 0; u < 256; ++u)
    shown[static_cast<size_t>(u)] =
        u < 0x20 && u != '\r' && u != '\n' && u != '\t' ? ' ' : static_cast<char>(u);
  return shown;
}
constexpr std::array<char, 256> kInertBytes = InertBytes();

void AppendInert(const uint8_t* p, size_t n, std::string* out) {
  const size_t at = out->size();
  out->resize(at + n);
  char* d = out->data() + at;
  for (size_t i = 0; i < n; ++i) d[i] = kInertBytes[p[i]];
}

// A header field as shown: its text up to the NUL, cut to width and
// filled with blanks to it.  Sender, subject and date are one line each:
// no byte below 0x20 of theirs, CR, LF and TAB included, is shown as
// itself, so no header can draw a line of its own under the real one.
std::string Shown(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  for (char& c : s)
    if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  s.resize(width, ' ');
  return s;
}

}  // namespace

std::string ThreeCharNumber(int n) {
  std::string s = "00" + std::to_string(n);
  if (s.size() > 5) s.resize(5);
  return s.substr(s.size() - 3);
}

namespace {

// The bytes at which a step of the cleaning pass can act: at any other
// byte none of them changes anything, whatever stands around it.
constexpr std::array<bool, 256> StepBytes() {
  std::array<bool, 256> acts{};
  for (int c : {0x01, 0x8D, 0x00, 0x1A, 0x0A, 0x0D, int{'S'}}) acts[static_cast<size_t>(c)] = true;
  return acts;
}
constexpr std::array<bool, 256> kStepBytes = StepBytes();

// The first position from p on whose byte a step may act on.  Sixteen
// bytes at a time while none is below 0x20, 0x8D or S (a wider net than
// the steps' bytes; what it lets through is looked at byte by byte).
long NextStepPosition(const MessageBlock& b, long p) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  for (; p + 15 <= kLast; p += 16) {
    Bytes v;
    std::memcpy(&v, b.data() + p - 1, sizeof v);
    const auto hit = (v < uint8_t{0x20}) | (v == uint8_t{0x8D}) | (v == uint8_t{'S'});
    uint64_t halves[2];
    std::memcpy(halves, &hit, sizeof halves);
    if ((halves[0] | halves[1]) != 0) break;
  }
  while (p <= kLast && !kStepBytes[b[static_cast<size_t>(p - 1)]]) ++p;
  return p;
}

}  // namespace

void CleanBlock(MessageBlock* block) {
  MessageBlock& b = *block;
  for (long p = 1; p <= kLast; ++p) {
    // The byte as the steps before this position left it.
    p = NextStepPosition(b, p);
    if (p > kLast) break;
    switch (At(b, p)) {
      case 0x01:  // a control line: blank up to the first blank
        for (long q = p; q <= p + 75 && q <= kLast && At(b, q) != kBlank; ++q) Set(b, q, kBlank);
        break;
      case 0x8D:  // soft line break
        Set(b, p, '\n');
        break;
      case 0x00:
      case 0x1A: Set(b, p, kBlank); break;
      default: break;
    }
    if (At(b, p) == '\n' && At(b, p + 1) == '\n') Set(b, p, kBlank);
    // A CR without a line feed beside it gets one, where a blank can make room.
    if (At(b, p) == '\r' && At(b, p - 1) != '\n' && At(b, p + 1) != '\n') {
      const uint8_t before = At(b, p - 1);
      const uint8_t after = At(b, p + 1);
      if (after == kBlank)
        Set(b, p + 1, '\n');
      else if (before == kBlank)
        Set(b, p - 1, '\n');
      else
        Set(b, p, '\n');
    }
    // Echomail SEEN-BY lines and whatever follows them are not for the caller.
    if (WordAt(b, p, "SEEN"))
      for (long q = p; q <= kLast; ++q) Set(b, q, kBlank);
  }
}

int TextEnd(const MessageBlock& b) {
  const long first = static_cast<long>(kTextStart);
  long end = first - 1;
  for (long p = kLast; p >= first; --p)
    if (At(b, p) != kBlank) {
      end = p;
      break;
    }
  // The last SEE up to that end decides; the blanks after the end hold
  // none of its letters.
  const auto* text = reinterpret_cast<const char*>(b.data()) + first - 1;
  for (size_t n = static_cast<size_t>(end - first + 1); n > 0;) {
    const auto* s = static_cast<const char*>(memrchr(text, 'S', n));
    if (s == nullptr) break;
    const size_t at = static_cast<size_t>(s - text);
    if (at + 2 < static_cast<size_t>(end - first + 1) && s[1] == 'E' && s[2] == 'E')
      return static_cast<int>(first - 1 + static_cast<long>(at));
    n = at;
  }
  return static_cast<int>(end);
}

std::string MessageEntry(MessageBlock block, int msg_no, int msg_count,
                         const std::string& area_description, const Settings& s) {
  // The header fields are taken before the cleaning pass, which then sees
  // them without their leftovers, as a zero-filled header gives them: a
  // piece of an old SEEN-BY line after a subject's NUL must not blank the
  // text.
  indexer::MsgHeader header;
  std::memcpy(&header, block.data(), sizeof header);
  const std::string sender = Shown(indexer::FieldText(header.fromUserName), 36);
  const std::string subject = Shown(indexer::FieldText(header.subject), 60);
  const std::string date = Shown(indexer::FieldText(header.DateTime), 20);
  indexer::ClearHeaderLeftovers(&header);
  std::memcpy(block.data(), &header, sizeof header);

  std::string out;
  out.reserve(kBlockSize + 512);
  out += '\n';
  out += ColourCode(s.HeaderColour);
  out += ThreeCharNumber(msg_no) + "/" + ThreeCharNumber(msg_count);
  out += "    " + date.substr(0, 10) + "   " + date.substr(9, 10);
  out += kCrLf;
  out += ColourCode(s.HeaderColour) + "From:     " + ColourCode(s.AreaNoColour) + sender;
  out += kCrLf;
  out += ColourCode(s.HeaderColour) + "Subject: " + ColourCode(s.AreaNoColour) + subject;
  out += kCrLf;
  out += ColourCode(s.HeaderColour) + "Area:    " + area_description + ColourCode(s.TextColour);
  out += "\n\n";
  out += kCrLf;

  CleanBlock(&block);
  const int end = TextEnd(block);
  if (end >= static_cast<int>(kTextStart))
    AppendInert(block.data() + kTextStart - 1, static_cast<size_t>(end) - kTextStart + 1, &out);
  out += kCrLf;

  out += "\n\r";
  out += ColourCode(0x83);
  out += "More [Y,n] ";
  out += AnswerCode("YN");
  out += "\n\r";
  out += kIfNCode;
  out += ShowCode(s.LinkFile);
  out += kCrLf;
  return out;
}

namespace {

std::string MessageName(int16_t stored_no) {
  int n = stored_no > kMarkOffset ? stored_no - kMarkOffset : stored_no;
  return std::to_string(n) + ".MSG";
}

// Each area's directory, found once for the run.  Only a path that does
// not depend on the current directory: a relative one is taken afresh
// from wherever the run stands, as every open of it would.
dos::DirFiles* AreaFiles(const std::string& area_dir) {
  const bool absolute =
      (area_dir.size() >= 3 && area_dir[1] == ':' && (area_dir[2] == '\\' || area_dir[2] == '/')) ||
      (!area_dir.empty() && (area_dir[0] == '\\' || area_dir[0] == '/'));
  if (!absolute) return nullptr;
  static std::map<std::string, std::unique_ptr<dos::DirFiles>> areas;
  std::unique_ptr<dos::DirFiles>& files = areas[area_dir];
  if (!files) files = std::make_unique<dos::DirFiles>(area_dir);
  return files.get();
}

}  // namespace

std::string MessagePath(const std::string& area_dir, int16_t stored_no) {
  return area_dir + "\\" + MessageName(stored_no);
}

namespace {

// A listed message that cannot be read because it is not there (deleted
// or renumbered since the index run), not the programs' to read, or named
// by a path that leads nowhere is left out, as the entry of any other
// user would be.  An I/O error, or no descriptor or memory left, would
// drop the caller's mail without a word: the run ends with a run-time
// error that names the file.
bool LeftOut(uint16_t open_rc, uint16_t read_rc, const std::string& path) {
  const uint16_t rc = open_rc != 0 ? open_rc : read_rc;
  if (rc == 0) return false;
  if (rc != dos::kTooManyOpenFiles && rc != dos::kDiskReadFault && rc != dos::kDiskFailure)
    return true;
  std::string host;
  dos::ResolvePath(path, &host);
  dos::NoteFailure(open_rc != 0 ? "open" : "read", path, host, rc, dos::FailureReason(rc, 0, path));
  rt::Strict(rc, open_rc != 0 ? sites::kMessageOpen : sites::kMessageRead);
  return true;
}

}  // namespace

bool LoadMessageBlock(const std::string& area_dir, int16_t stored_no, size_t bytes,
                      MessageBlock* block, size_t* got) {
  block->fill(kBlank);
  *got = 0;
  // An entry whose area has no record in the data index has no directory:
  // its number must not be looked for in whatever directory happens to be
  // the drive's root.
  if (area_dir.empty()) return false;
  const size_t want = bytes < block->size() ? bytes : block->size();
  uint16_t opened = 0;
  uint16_t read = 0;
  if (dos::DirFiles* dir = AreaFiles(area_dir)) {
    opened = dir->ReadHead(MessageName(stored_no), block->data(), want, got, &read);
  } else {
    dos::File f;
    opened = f.OpenRead(MessagePath(area_dir, stored_no));
    if (opened == 0) read = f.Read(block->data(), want, got);
  }
  return !LeftOut(opened, read, MessagePath(area_dir, stored_no));
}

void WriteMessage(const std::string& area_dir, int16_t stored_no, const MessageBlock& block,
                  int msg_count, const std::string& area_description, const Settings& settings,
                  DisplayFile* out) {
  const int n = stored_no > kMarkOffset ? stored_no - kMarkOffset : stored_no;
  con::WriteProgressReset();
  con::Write("Reading " + MessagePath(area_dir, stored_no));
  out->Write(MessageEntry(block, n, msg_count, area_description, settings));
}

}  // namespace getmail
