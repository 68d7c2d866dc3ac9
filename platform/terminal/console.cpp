// SPDX-License-Identifier: MIT
#include "platform/terminal/console.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "platform/dos/std_output.h"
#include "platform/terminal/keyboard.h"

namespace con {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kStartAttr = 7;
constexpr uint8_t kBlank = ' ';

// DirectOutput draws at most this often while output goes on; a progress
// counter rewritten for every message must not cost a terminal write each.
constexpr int64_t kBatchNanos = 50'000'000;

// Stream output off a terminal is flushed in blocks of about this size.
constexpr size_t kStreamBlock = 16384;

struct Cell {
  uint8_t ch;
  uint8_t attr;
  bool operator==(const Cell&) const = default;
};

struct State {
  Mode mode = Mode::kScreen;
  Cell cells[kRows][kColumns];
  // Window and cursor in whole-screen coordinates, 1-based.
  int left = 1, top = 1, right = kColumns, bottom = kRows;
  int x = 1, y = 1;
  uint8_t attr = kStartAttr;
  bool direct = true;
  int beeps = 0;

  // quiet: nothing reaches standard output (tests).
  bool quiet = true;
  bool stdout_tty = false;
  bool finished = false;

  // What the terminal shows, to draw only what changed.
  Cell shown[kRows][kColumns];
  int shown_x = 0, shown_y = 0;
  bool redraw_all = true;
  int64_t last_draw = 0;

  // Bytes on their way to standard output.
  std::string out;
  bool out_failed = false;
  bool capture = false;
  bool capture_tty = false;
  std::string captured;

  bool raw_before_child = false;
};

State g;

int64_t Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int out_errno = 0;  // why the output failed, for the error report

// A closed or broken output: the run goes on; FlushStream reports it.

void WriteAll(int fd, std::string_view data, bool* failed) {
  if (!*failed && !WriteAllToDescriptor(fd, data)) {
    *failed = true;
    out_errno = errno;
  }
}

void FlushOut() {
  if (g.out.empty()) return;
  if (g.capture) {
    g.captured += g.out;
  } else if (!g.quiet) {
    WriteAll(STDOUT_FILENO, g.out, &g.out_failed);
  }
  g.out.clear();
}

bool HasOutput() { return g.capture || !g.quiet; }
bool OutputIsTerminal() { return HasOutput() && (g.capture ? g.capture_tty : g.stdout_tty); }

// Screen mode drawn on a terminal.
bool DrawsTerminal() { return g.mode == Mode::kScreen && OutputIsTerminal(); }

// Stream mode translating for a terminal.
bool StreamToTerminal() { return OutputIsTerminal(); }

void BlankAll() {
  for (auto& row : g.cells) {
    for (auto& c : row) c = Cell{kBlank, kStartAttr};
  }
}

void AppendNumber(std::string& s, int n) { s += std::to_string(n); }

// The PC numbers its colours blue-green-red, ANSI red-green-blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendSgr(std::string& s, uint8_t attr) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  s += "\x1b[0;";
  AppendNumber(s, fg >= 8 ? 90 + kAnsiColour[fg & 7] : 30 + kAnsiColour[fg]);
  s += ';';
  AppendNumber(s, 40 + kAnsiColour[bg]);
  if (attr & 0x80) s += ";5";
  s += 'm';
}

void AppendMove(std::string& s, int column, int row) {
  s += "\x1b[";
  AppendNumber(s, row);
  s += ';';
  AppendNumber(s, column);
  s += 'H';
}

// Appends the escape sequences that bring the terminal to the screen's
// state: changed cells, then the cursor.
void Draw() {
  std::string& o = g.out;
  bool any = false;
  int tx = 0, ty = 0;  // terminal cursor, 0 when unknown
  int sgr = -1;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell cell = g.cells[r][c];
      if (!g.redraw_all && cell == g.shown[r][c]) continue;
      if (!any) {
        o += "\x1b[?25l";
        if (g.redraw_all) {
          o += "\x1b[0m\x1b[H\x1b[2J";
          tx = 1;
          ty = 1;
        }
        any = true;
      }
      if (tx != c + 1 || ty != r + 1) AppendMove(o, c + 1, r + 1);
      if (cell.attr != sgr) {
        AppendSgr(o, cell.attr);
        sgr = cell.attr;
      }
      o += Glyph(cell.ch);
      g.shown[r][c] = cell;
      // Some terminals draw the pictograms double wide; place the next
      // cell explicitly so that one odd glyph cannot shift the row.
      bool pictogram = (cell.ch > 0 && cell.ch < 32) || cell.ch == 127;
      tx = (pictogram || c + 1 == kColumns) ? 0 : c + 2;
      ty = r + 1;
    }
  }
  g.redraw_all = false;
  if (!any && g.shown_x == g.x && g.shown_y == g.y) return;
  if (sgr != -1) o += "\x1b[0m";
  AppendMove(o, g.x, g.y);
  if (any) o += "\x1b[?25h";
  g.shown_x = g.x;
  g.shown_y = g.y;
}

void Beep() {
  ++g.beeps;
  if (DrawsTerminal()) {
    g.out += '\a';
    FlushOut();
  }
}

void ScrollUp() {
  for (int r = g.top; r < g.bottom; ++r) {
    for (int c = g.left; c <= g.right; ++c) g.cells[r - 1][c - 1] = g.cells[r][c - 1];
  }
  for (int c = g.left; c <= g.right; ++c) g.cells[g.bottom - 1][c - 1] = Cell{kBlank, g.attr};
}

void LineFeed() {
  if (g.y < g.bottom) {
    ++g.y;
  } else {
    ScrollUp();
  }
}

void PutScreenByte(uint8_t b) {
  switch (b) {
    case 7: Beep(); break;
    case 8:
      if (g.x > g.left) --g.x;
      break;
    case 10: LineFeed(); break;
    case 13: g.x = g.left; break;
    default:
      g.cells[g.y - 1][g.x - 1] = Cell{b, g.attr};
      if (++g.x > g.right) {
        g.x = g.left;
        LineFeed();
      }
  }
}

void PutStreamByte(uint8_t b) {
  if (b == 7) ++g.beeps;
  if (!StreamToTerminal() || b == 7 || b == 8 || b == 10 || b == 13 || (b >= 32 && b < 127)) {
    g.out += static_cast<char>(b);
  } else {
    g.out += Glyph(b);
  }
}

void PutBytes(std::string_view bytes) {
  if (g.mode == Mode::kStream) {
    for (char c : bytes) PutStreamByte(static_cast<uint8_t>(c));
  } else {
    for (char c : bytes) PutScreenByte(static_cast<uint8_t>(c));
  }
}

// Called after everything that changes what the user sees.
void AfterOutput() {
  if (g.mode == Mode::kStream) {
    if (StreamToTerminal() || g.out.size() >= kStreamBlock) FlushOut();
    return;
  }
  if (!DrawsTerminal()) return;
  if (!g.direct || Now() - g.last_draw >= kBatchNanos) Refresh();
}

void WriteEndText(const std::string& text) {
  // The break and the run-time error report: no break check here, the
  // runtime is already on its way out.
  PutBytes(text);
}

void WriteDumpFile(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  bool failed = false;
  WriteAll(fd, ScreenDump(), &failed);
  ::close(fd);
}

void Finish() {
  if (g.finished) return;
  g.finished = true;
  if (g.mode == Mode::kStream) {
    FlushOut();
  } else if (HasOutput()) {
    if (DrawsTerminal()) {
      Draw();
    } else {
      g.out = ScreenText();
    }
    FlushOut();
  }
  SetRawKeyboard(false);
  // In stream mode there is no screen, and no dump is written.
  if (g.mode == Mode::kScreen) {
    const char* path = std::getenv("VL3_SCREEN_DUMP");
    if (path != nullptr && *path != '\0') WriteDumpFile(path);
  }
}

void RegisterHooks() {
  rt::EndHooks hooks;
  hooks.write_text = WriteEndText;
  hooks.finish = Finish;
  rt::SetEndHooks(hooks);
}

void ResetState(Mode mode) {
  g.mode = mode;
  BlankAll();
  g.left = 1;
  g.top = 1;
  g.right = kColumns;
  g.bottom = kRows;
  g.x = 1;
  g.y = 1;
  g.attr = kStartAttr;
  g.direct = true;
  g.beeps = 0;
  g.quiet = true;
  g.stdout_tty = false;
  g.finished = false;
  g.shown_x = 0;
  g.shown_y = 0;
  g.redraw_all = true;
  g.last_draw = 0;
  g.out.clear();
  g.out_failed = false;
  g.capture = false;
  g.capture_tty = false;
  g.captured.clear();
  g.raw_before_child = false;
}

}  // namespace

void Init(Mode mode) {
  ResetState(mode);
  g.quiet = false;
  g.stdout_tty = ::isatty(STDOUT_FILENO) == 1;
  ResetKeyboard();
  // Type-ahead must not echo into the drawn screen.
  if (DrawsTerminal()) SetRawKeyboard(true);
  RegisterHooks();
}

Mode CurrentMode() { return g.mode; }

void SetDirectOutput(bool on) {
  if (g.direct && !on) Refresh();
  g.direct = on;
}

bool DirectOutput() { return g.direct; }

void SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) {
    return;
  }
  g.left = left;
  g.top = top;
  g.right = right;
  g.bottom = bottom;
  g.x = left;
  g.y = top;
  AfterOutput();
}

int WindowLeft() { return g.left; }
int WindowTop() { return g.top; }
int WindowRight() { return g.right; }
int WindowBottom() { return g.bottom; }

void ClearWindow() {
  for (int r = g.top; r <= g.bottom; ++r) {
    for (int c = g.left; c <= g.right; ++c) g.cells[r - 1][c - 1] = Cell{kBlank, g.attr};
  }
  g.x = g.left;
  g.y = g.top;
  AfterOutput();
}

void ClearToLineEnd() {
  for (int c = g.x; c <= g.right; ++c) g.cells[g.y - 1][c - 1] = Cell{kBlank, g.attr};
  AfterOutput();
}

void MoveCursor(int column, int row) {
  if (column < 1 || row < 1 || column > g.right - g.left + 1 || row > g.bottom - g.top + 1) return;
  g.x = g.left + column - 1;
  g.y = g.top + row - 1;
  AfterOutput();
}

int CursorColumn() { return g.x - g.left + 1; }
int CursorRow() { return g.y - g.top + 1; }

void SetForeground(int colour) {
  colour &= 0xFF;
  int fg = colour > 15 ? (colour & 15) | 0x80 : colour;
  g.attr = static_cast<uint8_t>((g.attr & 0x70) | fg);
}

void SetBackground(int colour) {
  g.attr = static_cast<uint8_t>((g.attr & 0x8F) | ((colour & 7) << 4));
}

uint8_t TextAttr() { return g.attr; }
void SetTextAttr(uint8_t attr) { g.attr = attr; }

void Write(std::string_view bytes) {
  rt::CheckBreak();
  PutBytes(bytes);
  AfterOutput();
}

void WriteChar(char c) { Write(std::string_view(&c, 1)); }

void WriteInt(long value, int width) {
  std::string digits = std::to_string(value);
  // As a Write width, at most 255 places.
  if (width > 255) width = 255;
  if (width > 0 && digits.size() < static_cast<size_t>(width)) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
  }
  Write(digits);
}

void WriteLine(std::string_view bytes) {
  rt::CheckBreak();
  PutBytes(bytes);
  PutBytes("\r\n");
  AfterOutput();
}

void WriteProgressReset() {
  rt::CheckBreak();
  if (g.mode == Mode::kStream) {
    // Raw off a terminal; on one the real erase.
    g.out += "\r\x1b[K";
  } else {
    PutBytes("\r\x1b[K");
  }
  AfterOutput();
}

void StartTone(int /*hertz*/) {
  Beep();
  if (g.mode == Mode::kStream && StreamToTerminal()) {
    g.out += '\a';
    FlushOut();
  }
}

void Pause(int milliseconds) {
  Refresh();
  if (milliseconds <= 0) return;
  const char* no_delay = std::getenv("VL3_NO_DELAY");
  if (no_delay != nullptr && no_delay[0] == '1') return;
  // A DOS delay takes a 16-bit count.
  if (milliseconds > 65535) milliseconds = 65535;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void StopTone() {}

int BeepCount() { return g.beeps; }

void Refresh() {
  if (g.mode == Mode::kStream) {
    FlushOut();
    return;
  }
  if (!DrawsTerminal() || g.finished) return;
  Draw();
  FlushOut();
  g.last_draw = Now();
}

uint16_t FlushStream() {
  if (g.mode != Mode::kStream) return 0;
  FlushOut();
  if (!g.out_failed) return 0;
  MarkStandardOutputFailureSaid();
  dos::NoteFailure(
      "write", "standard output", "", dos::kShortWrite,
      out_errno != 0 ? std::strerror(out_errno) : std::string("the output was refused"));
  return dos::kShortWrite;
}

void BeforeChild() {
  Refresh();
  FlushOut();
  // The child's view of the terminal is the one the user had.
  g.raw_before_child = RawKeyboard();
  SetRawKeyboard(false);
}

void AfterChild() {
  if (g.raw_before_child) SetRawKeyboard(true);
  g.raw_before_child = false;
  g.redraw_all = true;
  g.shown_x = 0;
}

uint8_t CellChar(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return 0;
  return g.cells[row - 1][column - 1].ch;
}

uint8_t CellAttr(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return 0;
  return g.cells[row - 1][column - 1].attr;
}

std::string ScreenRow(int row) {
  std::string s;
  if (row < 1 || row > kRows) return s;
  for (const Cell& c : g.cells[row - 1]) s += static_cast<char>(c.ch);
  return s;
}

int ScreenCursorColumn() { return g.x; }
int ScreenCursorRow() { return g.y; }

std::string ScreenDump() {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (const auto& row : g.cells) {
    for (const Cell& c : row) s += Glyph(c.ch);
    s += '\n';
  }
  for (const auto& row : g.cells) {
    for (const Cell& c : row) {
      s += kHex[c.attr >> 4];
      s += kHex[c.attr & 15];
    }
    s += '\n';
  }
  s += "cursor " + std::to_string(g.x) + ' ' + std::to_string(g.y) + '\n';
  s += "beeps " + std::to_string(g.beeps) + '\n';
  return s;
}

std::string ScreenText() {
  std::string rows[kRows];
  int last = -1;
  for (int r = 0; r < kRows; ++r) {
    int end = kColumns;
    while (end > 0 && (g.cells[r][end - 1].ch == kBlank || g.cells[r][end - 1].ch == 0)) --end;
    for (int c = 0; c < end; ++c) rows[r] += Glyph(g.cells[r][c].ch);
    if (end > 0) last = r;
  }
  std::string s;
  for (int r = 0; r <= last; ++r) s += rows[r] + '\n';
  return s;
}

void ResetForTest() {
  ResetState(Mode::kScreen);
  ResetStandardStreamsForTest();
  SetKeySourceForTest("");
  RegisterHooks();
}

void StartCaptureForTest(Mode mode, bool as_terminal) {
  ResetForTest();
  g.mode = mode;
  g.capture = true;
  g.capture_tty = as_terminal;
}

std::string CapturedForTest() {
  FlushOut();
  return g.captured;
}

}  // namespace con
