// SPDX-License-Identifier: MIT
#include "tools/display_render.h"

#include <cstdint>

#include "platform/terminal/console.h"
#include "tools/pc_colours.h"

namespace tools {

namespace {

constexpr unsigned char kAvatar = 0x16;     // AVT/0 command lead-in
constexpr unsigned char kRepeat = 0x19;     // AVT/0 repeat: char, count
constexpr unsigned char kNameLead = 0x06;   // 0x06 0x02: the caller's name
constexpr unsigned char kBoardCode = 0x0F;  // answer, if and show codes

bool IsLineEnd(unsigned char b) { return b == '\r' || b == '\n'; }

class Renderer {
 public:
  Renderer(std::string_view in, bool terminal) : in_(in), terminal_(terminal) {}

  RenderedFile Run() {
    while (pos_ < in_.size()) Step();
    if (emitted_ >= 0) out_.text += kSgrReset;
    return std::move(out_);
  }

 private:
  unsigned char At(size_t i) const { return static_cast<unsigned char>(in_[i]); }
  bool Has(size_t count) const { return in_.size() - pos_ >= count; }

  // The colour of what comes next, sent only when something visible
  // follows, so that a run of colour commands costs one sequence.
  void SyncColour(bool marker) {
    if (!terminal_) return;
    int want = attr_;
    // Markers must stay readable where the file writes invisibly (the
    // report sets black on black before its link lines).
    if (marker && want >= 0 && (want & 15) == ((want >> 4) & 7)) want = -1;
    if (want == emitted_) return;
    out_.text += want < 0 ? std::string(kSgrReset) : SgrForAttribute(static_cast<uint8_t>(want));
    emitted_ = want;
  }

  void Glyph(unsigned char b) {
    SyncColour(false);
    out_.text += SafeGlyph(b);
  }

  void Marker(std::string_view text) {
    SyncColour(true);
    out_.text += text;
  }

  // Colours go back to the default before each line end, so a coloured
  // background never spills over the rest of the terminal's line.
  void LineEnd() {
    if (emitted_ >= 0) {
      out_.text += kSgrReset;
      emitted_ = -1;
    }
    out_.text += '\n';
  }

  // Bytes from pos_ up to the line end (not taken).
  std::string_view RestOfLine() {
    size_t end = pos_;
    while (end < in_.size() && !IsLineEnd(At(end))) ++end;
    std::string_view s = in_.substr(pos_, end - pos_);
    pos_ = end;
    return s;
  }

  void Avatar() {
    if (!Has(2)) {
      Marker("^V");
      pos_ += 1;
      return;
    }
    const unsigned char cmd = At(pos_ + 1);
    switch (cmd) {
      case 0x01:
        if (!Has(3)) break;
        attr_ = At(pos_ + 2);
        pos_ += 3;
        return;
      case 0x02:
        Marker("[blink]");
        pos_ += 2;
        return;
      case 0x03:
        Marker("[up]");
        pos_ += 2;
        return;
      case 0x04:
        Marker("[down]");
        pos_ += 2;
        return;
      case 0x05:
        Marker("[left]");
        pos_ += 2;
        return;
      case 0x06:
        Marker("[right]");
        pos_ += 2;
        return;
      case 0x07:
        Marker("[clreol]");
        pos_ += 2;
        return;
      case 0x08:
        if (!Has(4)) break;
        Marker("[goto " + std::to_string(At(pos_ + 2)) + "," + std::to_string(At(pos_ + 3)) + "]");
        pos_ += 4;
        return;
      default: break;
    }
    Marker("^V");
    pos_ += 1;
  }

  void Repeat() {
    if (!Has(3)) {
      Marker("^Y");
      pos_ += 1;
      return;
    }
    const unsigned char c = At(pos_ + 1);
    const int count = At(pos_ + 2);
    pos_ += 3;
    if (c < 0x20 || c == 0x7F) {
      Marker("[repeat " + SafeGlyph(c) + " " + std::to_string(count) + "]");
      return;
    }
    for (int i = 0; i < count; ++i) Glyph(c);
  }

  void BoardCode() {
    const unsigned char kind = Has(2) ? At(pos_ + 1) : 0;
    if (kind == 'R') {
      pos_ += 2;
      std::string keys;
      while (pos_ < in_.size() && At(pos_) != '|' && !IsLineEnd(At(pos_))) keys += in_[pos_++];
      if (pos_ < in_.size() && At(pos_) == '|') ++pos_;
      Marker(keys.empty() ? std::string("[answer]") : "[answer " + SafeText(keys) + "]");
    } else if (kind == 'U') {
      pos_ += 2;
      std::string which;
      if (pos_ < in_.size() && !IsLineEnd(At(pos_))) which = SafeGlyph(At(pos_++));
      Marker(which.empty() ? std::string("[if]") : "[if " + which + "]");
    } else if (kind == 'S') {
      pos_ += 2;
      std::string_view file = RestOfLine();
      out_.shows.emplace_back(file);
      Marker(file.empty() ? std::string("[show]") : "[show " + SafeText(file) + "]");
    } else {
      Marker("^O");
      pos_ += 1;
    }
  }

  void Step() {
    const unsigned char b = At(pos_);
    switch (b) {
      case kAvatar: Avatar(); return;
      case kRepeat: Repeat(); return;
      case kBoardCode: BoardCode(); return;
      case kNameLead:
        if (Has(2) && At(pos_ + 1) == 0x02) {
          Marker("[name]");
          pos_ += 2;
          return;
        }
        break;
      case 0x0B:
      case 0x0C:
        Marker("[cls]");
        pos_ += 1;
        return;
      case '\r':
        // CR LF is one line end; so is LF CR, which the report writes
        // before its prompts.
        if (Has(2) && At(pos_ + 1) == '\n') {
          pos_ += 2;
        } else {
          pos_ += 1;
          if (pos_ >= 2 && At(pos_ - 2) == '\n') return;
        }
        LineEnd();
        return;
      case '\n':
        LineEnd();
        pos_ += 1;
        return;
      default: break;
    }
    if (b < 0x20 || b == 0x7F) {
      Marker(SafeGlyph(b));
    } else {
      Glyph(b);
    }
    pos_ += 1;
  }

  std::string_view in_;
  bool terminal_;
  size_t pos_ = 0;
  int attr_ = -1;     // -1: nothing set yet, the terminal's own colours
  int emitted_ = -1;  // what the terminal shows now
  RenderedFile out_;
};

}  // namespace

std::string SafeGlyph(unsigned char byte) {
  if (byte == 0x7F) return "^?";
  if (byte < 0x20) return std::string{'^', static_cast<char>('@' + byte)};
  return std::string(con::Glyph(byte));
}

std::string SafeText(std::string_view bytes) {
  std::string s;
  for (char c : bytes) s += SafeGlyph(static_cast<unsigned char>(c));
  return s;
}

RenderedFile RenderDisplayFile(std::string_view bytes, bool terminal) {
  return Renderer(bytes, terminal).Run();
}

}  // namespace tools
