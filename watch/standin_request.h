// SPDX-License-Identifier: MIT
// What a DOS stand-in (VL3.COM, GETVL3.COM, built from standin/) and the
// watcher pass between them, in one file per program, command and line in
// the board's start directory.
//
// The stand-in writes its request, "? <seconds> <PROGRAM> <words...>"
// CR LF; the watcher runs the Linux program and writes the answer into
// the same file, in place (the emulator sees new contents of a file it
// made, not always a file made behind its back): everything from the
// second byte on, "EEE LLLLL" CR LF and L bytes of screen output, then
// the first byte "!".  A stand-in that gave up first marks it "X".
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace watch {

enum class StandinProgram { kVl3, kGetvl3 };

struct StandinRequest {
  StandinProgram program = StandinProgram::kGetvl3;
  int wait_seconds = 0;            // how long the stand-in waits for its answer
  std::vector<std::string> words;  // its command line
};

// kIncomplete: empty or without its line end yet, as while the stand-in
// writes it (DOSBox empties a file it replaces, and closes it, first).
enum class RequestState { kWaiting, kIncomplete, kAnswered, kAbandoned, kUnreadable };

inline constexpr char kAnsweredMark = '!';
// The most screen output an answer carries (the stand-in reads a length
// of five digits).
inline constexpr size_t kMaxAnswerText = 60000;

// GETVL3_<line>.REQ, VL3<command letter>_<line>.REQ, in any case.
bool IsRequestFileName(std::string_view name);

// What a request file holds; for kWaiting, the request.  kUnreadable:
// *why says what is wrong with it.
RequestState ParseRequest(std::string_view bytes, StandinRequest* request, std::string* why);

// What the watcher does for a request.
struct RequestPlan {
  enum Kind { kReport, kVl3, kRefused } kind = kRefused;
  // kReport: the line whose next report answers it (a report of a line is
  // never run twice at once, so the stand-in's waits for the watcher's);
  // kVl3: the line it names, '-' for COMPILE.
  char line = 'R';
  std::vector<std::string> args;  // kVl3: vl3's words
  std::string what;               // for the log: "vl3 UPDATE 1"
  std::string refusal;            // kRefused: the answer's text
};
RequestPlan PlanFor(const StandinRequest& request);

// A program's output as the DOS screen shows it: code page 437 bytes,
// CR LF line ends.  from_screen: vl3's screen text (UTF-8 glyphs, LF
// ends), else getvl3's standard output (code page 437 already), where an
// erase to the line's end becomes blanks.  No escape sequence and no
// byte 26 gets through; the text is cut to kMaxAnswerText.
std::string DosScreenText(std::string_view output, bool from_screen);

// The answer from its second byte on.
std::string AnswerBody(int exit_code, std::string_view screen_text);

}  // namespace watch
