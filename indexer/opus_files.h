// SPDX-License-Identifier: MIT
// The board's own files as the indexer reads them: the user file, the area
// files SYSTEMnn.BBS, the headers of stored messages and the last-caller
// file.  These files belong to Opus; they are only ever opened for reading.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "indexer/index_records.h"

namespace indexer {

// A name, subject or date field is a NUL-terminated string: its text ends
// at the first NUL or at the field's end.  Tossers copy these strings into
// an uninitialised buffer, so whatever follows the NUL is a leftover of
// some earlier message; it is never compared and never shown.  Every
// reader of such a field takes it through here.
inline std::string_view FieldText(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  const size_t n =
      nul == nullptr ? width : static_cast<size_t>(static_cast<const uint8_t*>(nul) - field);
  return {reinterpret_cast<const char*>(field), n};
}
template <size_t N>
std::string_view FieldText(const uint8_t (&field)[N]) {
  return FieldText(field, N);
}

// Writes 0 over every byte after the field's first NUL, so that a field
// holds exactly its text and zeros, as the board's own editor writes it.
inline void ClearAfterNul(uint8_t* field, size_t width) {
  const size_t n = FieldText(field, width).size();
  if (n < width) std::memset(field + n, 0, width - n);
}

// The name key of a 36-byte name field: its first 12 bytes, with every
// byte after the first NUL written as 0.  Keys are what the user index
// holds; whole names decide whose mail a message is.
using UserKey = std::array<uint8_t, kKeySize>;

inline UserKey KeyOf(const uint8_t* name_field) {
  UserKey k;
  std::memcpy(k.data(), name_field, k.size());
  ClearAfterNul(k.data(), k.size());
  return k;
}

inline constexpr size_t kNameSize = 36;

// One record of the user file; only the name and the privilege are read.
struct [[gnu::packed]] OpusUserRecord {
  uint8_t Name[kNameSize];
  uint8_t Unused1[104];
  uint8_t Privilege;
  uint8_t Unused2[39];
};
static_assert(sizeof(OpusUserRecord) == 180);
static_assert(offsetof(OpusUserRecord, Name) == 0);
static_assert(offsetof(OpusUserRecord, Privilege) == 140);

// The part of an area file that is read.
struct [[gnu::packed]] OpusAreaRecord {
  uint8_t Unused1[2];
  uint8_t Privilege;
  uint8_t Unused2;
  uint8_t MsgPath[40];  // NUL-terminated, ends with a backslash
  uint8_t Unused3;
};
static_assert(sizeof(OpusAreaRecord) == 45);
static_assert(offsetof(OpusAreaRecord, Privilege) == 2);
static_assert(offsetof(OpusAreaRecord, MsgPath) == 4);

// The header of a stored message.
struct [[gnu::packed]] MsgHeader {
  uint8_t fromUserName[kNameSize];
  uint8_t toUserName[kNameSize];
  uint8_t subject[72];
  uint8_t DateTime[20];
  uint8_t timesRead[2];
  uint8_t destNode[2];
  uint8_t origNode[2];
  uint8_t cost[2];
  uint8_t origNet[2];
  uint8_t destNet[2];
  uint8_t fill[8];
  uint8_t replyTo[2];
  uint8_t Attribute[2];
  uint8_t nextReply[2];
};
static_assert(sizeof(MsgHeader) == 190);
static_assert(offsetof(MsgHeader, fromUserName) == 0);
static_assert(offsetof(MsgHeader, toUserName) == 36);
static_assert(offsetof(MsgHeader, subject) == 72);
static_assert(offsetof(MsgHeader, DateTime) == 144);
static_assert(offsetof(MsgHeader, timesRead) == 164);
static_assert(offsetof(MsgHeader, replyTo) == 184);
static_assert(offsetof(MsgHeader, Attribute) == 186);
static_assert(offsetof(MsgHeader, nextReply) == 188);

// The indexer reads a message through the low byte of Attribute.
inline constexpr size_t kIndexedHeaderBytes = offsetof(MsgHeader, Attribute) + 1;
static_assert(kIndexedHeaderBytes == 187);

// Recd: bit 2 of the low attribute byte.
inline constexpr uint8_t kRecdBit = 0x04;
inline bool IsReceived(const MsgHeader& h) { return (h.Attribute[0] & kRecdBit) != 0; }

// Mail for every user: the whole addressee, up to its NUL, is "All-Users"
// in this letter case.  A name that only begins so ("All-Users Fan") is a
// user's like any other, or a prefix would hand that user's mail to all.
inline bool IsAllUsers(const MsgHeader& h) { return FieldText(h.toUserName) == "All-Users"; }

// Clears the leftovers of the four string fields, so that whatever looks
// at the whole header sees what a zero-filled header gives.
inline void ClearHeaderLeftovers(MsgHeader* h) {
  ClearAfterNul(h->fromUserName, sizeof h->fromUserName);
  ClearAfterNul(h->toUserName, sizeof h->toUserName);
  ClearAfterNul(h->subject, sizeof h->subject);
  ClearAfterNul(h->DateTime, sizeof h->DateTime);
}

// The message path of an area record: the characters before the one that
// precedes the first NUL (the terminator and the trailing backslash go).
// No NUL in the 40 bytes, a leading NUL or a lone backslash give "".
std::string AreaMsgPath(const OpusAreaRecord& r);

// The area number in an area file name: the two characters after
// "SYSTEM", or one when the second is '.', read as decimal digits; any
// other text gives 0.
int AreaNumberFromName(const std::string& file_name);

// The number in a message file name "<n>.MSG".  A name whose part before
// the last four characters is not all decimal digits gives 0, and so does
// a number above kMaxMsgNo: such files are never looked at, since 9999
// marks the end of the area records and a marked number must stay 16-bit.
inline constexpr int kMaxMsgNo = 9998;
int MsgNumberFromName(std::string_view file_name);

}  // namespace indexer
