// SPDX-License-Identifier: MIT
// How near a message's addressee is to a name it does not match: the
// answer to "why is this message not in my list?" when the sender typed
// the name differently.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tools {

// How near an addressee is to a name it does not match.  The two are
// levelled step by step, in the order of the kinds below: letter case
// folded (A-Z and the accented pairs of code page 437), blanks (0x20) at
// the ends dropped, then every blank (a doubled or missing one), then ASCII
// punctuation at the end.  The kind is the step that makes them equal, or
// last, the one levelled name being the other cut short or extended by 1
// to kMaxNearLetters characters, the shorter keeping kMinNearLetters at
// least.  So a kind names the farthest difference between the two: "jane
// do" is the name cut short by 1 letter, "JANE DOE " blanks at the ends.
enum class NearMiss {
  kNone,
  kLetterCase,
  kBlanksAtEnds,
  kBlanksInside,
  kPunctuationAtEnd,
  kCutShort,  // by letters
  kExtended,  // by letters
};
inline constexpr int kMaxNearLetters = 3;
inline constexpr int kMinNearLetters = 3;

struct Nearness {
  NearMiss kind = NearMiss::kNone;
  int letters = 0;  // cut short or extended by
  // Nearer first; cut short and extended by as many letters are as near.
  int Rank() const;
  bool operator==(const Nearness&) const = default;
};

// How near addressee is to name; kNone also for the same bytes.
Nearness NearnessOf(std::string_view addressee, std::string_view name);

// "differs in letter case", "name cut short by 2 letters", ...
std::string NearMissText(const Nearness& nearness);

// For a walk over many addressees: the name levelled once, a quick
// test that rejects most addressees without making anything, and the
// nearness of a levelled pair.
// A name at each step of the levelling, each step on the one before:
// folded, without blanks at the ends, without any blank, without
// punctuation at the end.
struct Levelled {
  std::array<std::string, 4> step;
  const std::string& Bare() const { return step[3]; }
};

Levelled Level(std::string_view name);

// Whether an addressee can be near the name whose bare form is bare, in
// one pass over it with nothing made: most addressees part from the name
// within its first letters.  NearnessOf decides the rest.
bool MayBeNear(std::string_view addressee, std::string_view bare);

Nearness NearnessOfLevelled(std::string_view a, const Levelled& la, std::string_view n,
                            const Levelled& ln);

// Other names, levelled, to tell whether an addressee is as near, or
// nearer, to one of them.
class NearerNames {
 public:
  explicit NearerNames(const std::vector<std::string_view>& names);
  // The rank of the name nearest to the addressee; INT_MAX: none.
  int NearestRank(const Levelled& a) const;

 private:
  std::array<std::unordered_set<std::string>, 4> steps_;
  std::array<std::unordered_set<std::string>, kMaxNearLetters + 1> cut_;
};

}  // namespace tools
