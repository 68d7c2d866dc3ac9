// SPDX-License-Identifier: MIT
// The texts of the waiting messages, one display-file block per message:
// a coloured header, the cleaned start of the text and a "More [Y,n]"
// prompt for the board.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "getmail/display_file.h"
#include "getmail/get_mail.h"
#include "getmail/message_block.h"

namespace getmail {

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

// Reads the first `bytes` bytes (at most 2048) of the message file of a
// stored number into block, which is blank beyond what the file gives.
// False when the file cannot be opened or read; *got is the count read.
bool LoadMessageBlock(const std::string& area_dir, int16_t stored_no, size_t bytes,
                      MessageBlock* block, size_t* got);

// Shows the progress line and appends the block of a message, read before
// by LoadMessageBlock, to out.
void WriteMessage(const std::string& area_dir, int16_t stored_no, const MessageBlock& block,
                  int msg_count, const std::string& area_description, const Settings& settings,
                  DisplayFile* out);

}  // namespace getmail
