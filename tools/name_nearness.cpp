// SPDX-License-Identifier: MIT
#include "tools/name_nearness.h"

#include <climits>
#include <cstdint>
#include <utility>

namespace tools {

namespace {

// Letter case as a caller's name shows it: A-Z, and the accented letters
// of code page 437 that come in both cases.
constexpr std::array<uint8_t, 256> kFolded = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c + 32);
  // Capital -> small: Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ.
  constexpr std::pair<uint8_t, uint8_t> kPairs[] = {{0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82},
                                                    {0x8E, 0x84}, {0x8F, 0x86}, {0x92, 0x91},
                                                    {0x99, 0x94}, {0xA5, 0xA4}};
  for (const auto& [capital, small] : kPairs) t[capital] = small;
  return t;
}();

uint8_t Folded(char c) { return kFolded[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return c == ' '; }
bool IsPunctuation(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7E);
}

constexpr NearMiss kStepKinds[] = {NearMiss::kLetterCase, NearMiss::kBlanksAtEnds,
                                   NearMiss::kBlanksInside, NearMiss::kPunctuationAtEnd};

// How many letters the shorter of two bare names lacks, where it begins
// the longer and is near enough to it; 0 otherwise.
int PrefixLetters(const std::string& shorter, const std::string& longer) {
  if (shorter.size() < static_cast<size_t>(kMinNearLetters) || shorter.size() >= longer.size() ||
      longer.size() - shorter.size() > static_cast<size_t>(kMaxNearLetters) ||
      longer.compare(0, shorter.size(), shorter) != 0)
    return 0;
  return static_cast<int>(longer.size() - shorter.size());
}

std::string Letters(int n) { return std::to_string(n) + (n == 1 ? " letter" : " letters"); }

}  // namespace

Levelled Level(std::string_view name) {
  Levelled l;
  std::string& folded = l.step[0];
  for (char c : name) folded += static_cast<char>(Folded(c));
  size_t from = 0, to = folded.size();
  while (from < to && IsBlank(folded[from])) ++from;
  while (to > from && IsBlank(folded[to - 1])) --to;
  l.step[1] = folded.substr(from, to - from);
  for (char c : l.step[1])
    if (!IsBlank(c)) l.step[2] += c;
  l.step[3] = l.step[2];
  while (!l.step[3].empty() && IsPunctuation(l.step[3].back())) l.step[3].pop_back();
  return l;
}

Nearness NearnessOfLevelled(std::string_view a, const Levelled& la, std::string_view n,
                            const Levelled& ln) {
  if (a == n || la.Bare().empty() || ln.Bare().empty()) return {};
  for (size_t k = 0; k < la.step.size(); ++k)
    if (la.step[k] == ln.step[k]) return {kStepKinds[k], 0};
  if (int d = PrefixLetters(la.Bare(), ln.Bare()); d > 0) return {NearMiss::kCutShort, d};
  if (int d = PrefixLetters(ln.Bare(), la.Bare()); d > 0) return {NearMiss::kExtended, d};
  return {};
}

bool MayBeNear(std::string_view addressee, std::string_view bare) {
  if (bare.empty()) return false;
  size_t i = 0, k = 0;
  for (; k < addressee.size(); ++k) {
    if (IsBlank(addressee[k])) continue;
    if (i < bare.size() && Folded(addressee[k]) == static_cast<uint8_t>(bare[i])) {
      ++i;
      continue;
    }
    break;
  }
  // The rest, blanks aside, up to its last byte that is not punctuation:
  // nothing where the name was cut short, a few letters where it goes on.
  if (i < bare.size() && bare.size() - i > static_cast<size_t>(kMaxNearLetters)) return false;
  size_t rest = 0, kept = 0;
  for (; k < addressee.size(); ++k) {
    if (IsBlank(addressee[k])) continue;
    ++rest;
    if (!IsPunctuation(addressee[k])) kept = rest;
  }
  if (i < bare.size()) return kept == 0 && bare.size() - i <= static_cast<size_t>(kMaxNearLetters);
  return kept <= static_cast<size_t>(kMaxNearLetters);
}

NearerNames::NearerNames(const std::vector<std::string_view>& names) {
  for (const std::string_view other : names) {
    const Levelled l = Level(other);
    if (l.Bare().empty()) continue;
    for (size_t k = 0; k < l.step.size(); ++k) steps_[k].insert(l.step[k]);
    const std::string& bare = l.Bare();
    for (int d = 1; d <= kMaxNearLetters; ++d) {
      if (bare.size() < static_cast<size_t>(kMinNearLetters + d)) break;
      cut_[static_cast<size_t>(d)].insert(bare.substr(0, bare.size() - static_cast<size_t>(d)));
    }
  }
}

int NearerNames::NearestRank(const Levelled& a) const {
  for (size_t k = 0; k < a.step.size(); ++k)
    if (steps_[k].count(a.step[k]) != 0) return Nearness{kStepKinds[k], 0}.Rank();
  const std::string& bare = a.Bare();
  if (bare.empty()) return INT_MAX;
  for (int d = 1; d <= kMaxNearLetters; ++d) {
    // Some user's name cut short by d, or extended by d.
    if (cut_[static_cast<size_t>(d)].count(bare) != 0)
      return Nearness{NearMiss::kCutShort, d}.Rank();
    if (bare.size() >= static_cast<size_t>(kMinNearLetters + d) &&
        steps_[3].count(bare.substr(0, bare.size() - static_cast<size_t>(d))) != 0)
      return Nearness{NearMiss::kExtended, d}.Rank();
  }
  return INT_MAX;
}

int Nearness::Rank() const {
  switch (kind) {
    case NearMiss::kNone: return INT_MAX;
    case NearMiss::kLetterCase: return 1;
    case NearMiss::kBlanksAtEnds: return 2;
    case NearMiss::kBlanksInside: return 3;
    case NearMiss::kPunctuationAtEnd: return 4;
    case NearMiss::kCutShort:
    case NearMiss::kExtended: return 4 + letters;
  }
  return INT_MAX;
}

Nearness NearnessOf(std::string_view addressee, std::string_view name) {
  const Levelled ln = Level(name);
  if (!MayBeNear(addressee, ln.Bare())) return {};
  return NearnessOfLevelled(addressee, Level(addressee), name, ln);
}

std::string NearMissText(const Nearness& n) {
  switch (n.kind) {
    case NearMiss::kNone: return {};
    case NearMiss::kLetterCase: return "differs in letter case";
    case NearMiss::kBlanksAtEnds: return "blanks at the ends";
    case NearMiss::kBlanksInside: return "blanks inside";
    case NearMiss::kPunctuationAtEnd: return "punctuation at the end";
    case NearMiss::kCutShort: return "name cut short by " + Letters(n.letters);
    case NearMiss::kExtended: return "name extended by " + Letters(n.letters);
  }
  return {};
}

}  // namespace tools
