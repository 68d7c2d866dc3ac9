// SPDX-License-Identifier: MIT
#include "platform/terminal/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>

#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/terminal/console.h"
#include "platform/terminal/cp437.h"

namespace con {

namespace {

// RawByte results besides a byte.
constexpr int kTimedOut = -1;
constexpr int kEnd = -2;

// Decoder results besides a plain key: a key without a character (its scan
// code in the low byte), or a sequence that means nothing to the programs.
constexpr int kExtended = 0x100;
constexpr int kNoKey = -1;

// How long the rest of a terminal's key sequence may take after its Esc.
constexpr int kSequenceWaitMs = 50;

constexpr size_t kMaxTyped = 126;

struct KeySource {
  std::deque<int> scan_codes;  // the second half of extended keys
  std::deque<int> ahead;       // bytes read while looking for a sequence
  int fd = STDIN_FILENO;
  bool from_string = false;
  bool string_is_terminal = false;
  std::string text;
  size_t pos = 0;
  bool at_end = false;
};

KeySource k;

struct TerminalMode {
  bool saved = false;
  bool raw = false;
  bool restore_registered = false;
  termios original{};
};

TerminalMode tmode;

void RestoreAtExit() { SetRawKeyboard(false); }

bool InputIsTerminal();

// Keys that run out on standard input that is no terminal (a script's
// keys, /dev/null, cron) end the run as a break; the sysop is told why,
// as the screen printed at the end shows only the "^C".
[[noreturn]] void EndOfInput() {
  if (!k.from_string && !InputIsTerminal())
    dos::WriteFailureLine(255,
                          "the editor needs a terminal: standard input ended before it was left");
  rt::RequestBreak();
  rt::CheckBreak();
  // Only reached while the exit handlers run, where a break is not acted on.
  rt::EndProgram(255);
}

// The next byte of input, waiting at most wait_ms (forever when negative).
int RawByte(int wait_ms) {
  if (!k.ahead.empty()) {
    int b = k.ahead.front();
    k.ahead.pop_front();
    return b;
  }
  if (k.from_string) {
    if (k.pos < k.text.size()) return static_cast<uint8_t>(k.text[k.pos++]);
    return wait_ms < 0 ? kEnd : kTimedOut;
  }
  if (k.at_end) return wait_ms < 0 ? kEnd : kTimedOut;
  for (;;) {
    pollfd p{k.fd, POLLIN, 0};
    int r = ::poll(&p, 1, wait_ms);
    if (r < 0) {
      if (errno == EINTR) {
        rt::CheckBreak();
        continue;
      }
      k.at_end = true;
      return wait_ms < 0 ? kEnd : kTimedOut;
    }
    if (r == 0) return kTimedOut;
    uint8_t c;
    ssize_t n = ::read(k.fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) {
      rt::CheckBreak();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // End of file, a hung-up terminal, a closed descriptor: no more keys.
    k.at_end = true;
    return wait_ms < 0 ? kEnd : kTimedOut;
  }
}

bool InputIsTerminal() {
  if (k.from_string) return k.string_is_terminal;
  if (k.fd != STDIN_FILENO) return ::isatty(k.fd) == 1;
  static const bool tty = ::isatty(STDIN_FILENO) == 1;
  return tty;
}

int ArrowScan(int final) {
  switch (final) {
    case 'A': return 72;
    case 'B': return 80;
    case 'C': return 77;
    case 'D': return 75;
    default: return 0;
  }
}

// The scan code of a sequence's final byte without a number (ESC [ x,
// ESC O x, and xterm's modified forms ESC [ 1 ; m x).
int LetterScan(int final) {
  if (int arrow = ArrowScan(final)) return arrow;
  switch (final) {
    case 'H': return 71;
    case 'F': return 79;
    case 'P': return 59;
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: return 0;
  }
}

// The scan code of a VT sequence ESC [ n ~.
int TildeScan(int n) {
  switch (n) {
    case 1:
    case 7: return 71;
    case 4:
    case 8: return 79;
    case 2: return 82;
    case 3: return 83;
    case 5: return 73;
    case 6: return 81;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return 59 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return 64 + (n - 17);
    default: return 0;
  }
}

int Extended(int scan) { return scan != 0 ? kExtended | scan : kNoKey; }

// After a terminal's Esc: the key its sequence stands for, 27 for a lone
// Esc, or kNoKey.
int DecodeTerminalEscape() {
  int c = RawByte(kSequenceWaitMs);
  if (c < 0) return 27;
  if (c != '[' && c != 'O') {
    k.ahead.push_front(c);
    return 27;
  }
  int d = RawByte(kSequenceWaitMs);
  if (d < 0) {
    k.ahead.push_front(c);
    return 27;
  }
  if (c == 'O') {
    if (d == 'M') return 13;  // Enter on an application keypad
    return Extended(LetterScan(d));
  }
  if (d == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    int e = RawByte(kSequenceWaitMs);
    return (e >= 'A' && e <= 'E') ? Extended(59 + (e - 'A')) : kNoKey;
  }
  int number = 0;
  bool first = true;
  while (d >= 0x20 && d <= 0x3F) {  // parameters and intermediates
    if (d == ';') first = false;
    if (first && d >= '0' && d <= '9' && number < 1000) number = number * 10 + (d - '0');
    d = RawByte(kSequenceWaitMs);
  }
  if (d < 0x40 || d > 0x7E) {
    if (d >= 0) k.ahead.push_front(d);
    return kNoKey;
  }
  if (d == '~') return Extended(TildeScan(number));
  return Extended(LetterScan(d));
}

// A UTF-8 character typed on the terminal, as its code page 437 byte.
int DecodeUtf8(int lead) {
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  uint32_t cp = static_cast<uint32_t>(lead) & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    int b = RawByte(kSequenceWaitMs);
    if (b < 0) return kNoKey;
    if ((b & 0xC0) != 0x80) {
      k.ahead.push_front(b);
      return kNoKey;
    }
    cp = (cp << 6) | static_cast<uint32_t>(b & 0x3F);
  }
  int byte = Cp437FromCodePoint(cp);
  return byte >= 0 ? byte : kNoKey;
}

int DecodeTerminal() {
  for (;;) {
    int b = RawByte(-1);
    if (b == kEnd) EndOfInput();
    int key = kNoKey;
    if (b == 27) {
      key = DecodeTerminalEscape();
    } else if (b == 13 || b == 10) {
      key = 13;
    } else if (b == 127 || b == 8) {
      key = 8;
    } else if (b == 3) {
      // Ctrl-C as a byte: the terminal sent it without raising the signal.
      rt::RequestBreak();
      rt::CheckBreak();
    } else if (b < 0x80) {
      key = b;
    } else if (b >= 0xC0 && b < 0xF8) {
      key = DecodeUtf8(b);
    }
    if (key != kNoKey) return key;
  }
}

int DecodePlain() {
  int b = RawByte(-1);
  if (b == kEnd) EndOfInput();
  if (b == 10) return 13;
  if (b != 27) return b;
  int c = RawByte(kSequenceWaitMs);
  if (c == '[' || c == 'O') {
    int d = RawByte(kSequenceWaitMs);
    if (int scan = ArrowScan(d)) return kExtended | scan;
    if (d >= 0) k.ahead.push_front(d);
  }
  if (c >= 0) k.ahead.push_front(c);
  return 27;
}

void SetSource(const std::string& keys, bool as_terminal) {
  k = KeySource{};
  k.from_string = true;
  k.string_is_terminal = as_terminal;
  k.text = keys;
}

// Takes back the last typed character on the screen, also across the
// wrap to the row above.
void EraseLast() {
  int column = CursorColumn();
  int row = CursorRow();
  int width = WindowRight() - WindowLeft() + 1;
  if (column > 1) {
    --column;
  } else if (row > 1) {
    column = width;
    --row;
  } else {
    return;  // scrolled away
  }
  MoveCursor(column, row);
  WriteChar(' ');
  MoveCursor(column, row);
}

}  // namespace

int GetKey() {
  rt::CheckBreak();
  if (!k.scan_codes.empty()) {
    int scan = k.scan_codes.front();
    k.scan_codes.pop_front();
    return scan;
  }
  Refresh();
  if (!k.from_string && k.fd == STDIN_FILENO && InputIsTerminal()) SetRawKeyboard(true);
  int key = InputIsTerminal() ? DecodeTerminal() : DecodePlain();
  if (key & kExtended) {
    k.scan_codes.push_back(key & 0xFF);
    return 0;
  }
  return key;
}

std::string ReadLine(size_t keep) {
  std::string line;
  for (;;) {
    int key = GetKey();
    if (key == 0) {
      GetKey();  // an extended key: its scan code is no character
    } else if (key == 13) {
      Write("\r\n");
      break;
    } else if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        EraseLast();
      }
    } else if (key == 27) {
      while (!line.empty()) {
        line.pop_back();
        EraseLast();
      }
    } else if (key >= 32 && key != 127 && line.size() < kMaxTyped) {
      line.push_back(static_cast<char>(key));
      WriteChar(static_cast<char>(key));
    }
  }
  if (line.size() > keep) line.resize(keep);
  return line;
}

void ResetKeyboard() { k = KeySource{}; }

void SetKeySourceForTest(const std::string& keys) { SetSource(keys, false); }

void SetTerminalKeySourceForTest(const std::string& keys) { SetSource(keys, true); }

void SetKeyDescriptorForTest(int fd) {
  k = KeySource{};
  k.fd = fd;
}

bool RawKeyboard() { return tmode.raw; }

void SetRawKeyboard(bool on) {
  if (!on) {
    if (tmode.raw) {
      ::tcsetattr(STDIN_FILENO, TCSADRAIN, &tmode.original);
      tmode.raw = false;
    }
    return;
  }
  if (tmode.raw || ::isatty(STDIN_FILENO) != 1) return;
  if (!tmode.saved) {
    if (::tcgetattr(STDIN_FILENO, &tmode.original) != 0) return;
    tmode.saved = true;
  }
  termios t = tmode.original;
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // ISIG stays: Ctrl-C must reach the program as a break at any time, not
  // only at a key read.  Quit and suspend have no DOS meaning and would
  // leave the terminal in this mode.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &t) != 0) return;
  tmode.raw = true;
  if (!tmode.restore_registered) {
    std::atexit(RestoreAtExit);
    tmode.restore_registered = true;
  }
}

}  // namespace con
