// The texts of the waiting messages, one display-file block per message:
// a coloured header, the cleaned start of the text and a "More [Y,n]"
// prompt for the board.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "getmail/display_file.h"
#include "getmail/get_mail.h"

namespace getmail {

inline constexpr size_t kBlockSize = 2048;
inline constexpr size_t kTextStart = 191;  // first position of the text

// The first 2048 bytes of a message file; index p - 1 holds position p.
using MessageBlock = std::array<uint8_t, kBlockSize>;

// "00" in front, the first five characters, the last three of those:
// 7 gives 007, 1234 gives 123.
std::string ThreeCharNumber(int n);

// Control lines, soft breaks, NULs, double and lone line ends, and
// everything from an upper-case SEEN on.
void CleanBlock(MessageBlock* block);

// The last position of the text to show: the last non-blank position from
// 191 on, then cut before the last upper-case SEE.  Below 191: no text.
int TextEnd(const MessageBlock& block);

// The bytes appended to the message text file for one message whose file
// starts with block (blank beyond the file's end).
std::string MessageEntry(MessageBlock block, int msg_no, int msg_count,
                         const std::string& area_description, const Settings& settings);

// "<dir>\<number>.MSG" for a stored (possibly marked) number.
std::string MessagePath(const std::string& area_dir, int16_t stored_no);

// Shows the progress line and appends the message's block to out.  A
// message file that cannot be opened gets no block; the progress line
// says so.
void ReadMessage(const std::string& area_dir, int16_t stored_no, int msg_count,
                 const std::string& area_description, const Settings& settings,
                 DisplayFile* out);

}  // namespace getmail
