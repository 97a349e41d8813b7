// The matcher against the backtracking reference (exact on small inputs, exponential on large
// ones), and inputs that made the matcher's former backtracking version explode.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scan/wildcard.h"
#include "scan/wildcard_reference.h"

namespace {

namespace ref = kxtest::wildcard_reference;

std::string Ascii(std::u16string_view s) { return std::string(s.begin(), s.end()); }

std::u16string Rep(std::u16string_view piece, size_t n) {
  std::u16string s;
  s.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) s += piece;
  return s;
}

TEST(WildcardBounds, SameResultsAsBacktrackingMatcher) {
  // Both modes' special characters, a case pair, and "*" weighted up so that gaps are common.
  const std::u16string maskChars = u"aAb**?+[]~-\\";
  const std::u16string textChars = u"aAb-]~\\*[";
  std::mt19937 rng(20240611);
  auto pick = [&](const std::u16string& from) { return from[rng() % from.size()]; };
  int failures = 0, matches = 0;
  const int rounds = 300000;
  for (int round = 0; round < rounds && failures < 10; ++round) {
    std::u16string text, mask;
    for (size_t n = rng() % 11; n > 0; --n) text += pick(textChars);
    if (round % 2 == 0) {
      for (size_t n = rng() % 13; n > 0; --n) mask += pick(maskChars);
    } else {
      // A mask grown from the text (kept, "?"-ed, starred or dropped), so that many pairs match.
      static const std::u16string_view kEdits[] = {u"?", u"*", u"*c", u"", u"c", u"c"};  // c: the character
      for (char16_t c : text) {
        for (char16_t e : kEdits[rng() % std::size(kEdits)]) mask += e == u'c' ? c : e;
      }
      if (rng() % 3 == 0) mask.insert(rng() % (mask.size() + 1), 1, pick(maskChars));
    }
    const bool ignoreCase = rng() % 2, simple = rng() % 2;
    const bool expected = ref::CompareWildcard(text, mask, ignoreCase, simple);
    matches += expected;
    if (kx::CompareWildcard(text, mask, ignoreCase, simple) != expected) {
      ++failures;
      ADD_FAILURE() << "text '" << Ascii(text) << "' mask '" << Ascii(mask) << "' ignoreCase " << ignoreCase
                    << " simple " << simple << ": expected " << expected;
    }
  }
  // The sample must exercise both outcomes.
  EXPECT_GT(matches, rounds / 10);
  EXPECT_LT(matches, rounds - rounds / 10);
}

struct BigCase {
  const char* name;
  std::u16string text;
  std::u16string mask;
  bool simple;
  bool expected;
};

// Inputs on which the former matcher took exponential time or recursed once per star.
TEST(WildcardBounds, PathologicalInputsFinish) {
  const std::u16string a200 = Rep(u"a", 200), ab50k = Rep(u"ab", 50000), a100k = Rep(u"a", 100000);
  std::u16string longSegment = u"*";
  longSegment += Rep(u"a?", 100) + u"b";
  const BigCase cases[] = {
      {"five stars, no b", a200, u"*a*a*a*a*a*b", false, false},
      {"five stars, final b", Rep(u"a", 199) + u"b", u"*a*a*a*a*a*b", false, true},
      {"five stars, simple mode", a200, u"*a*a*a*a*a*b", true, false},
      {"plus instead of star", a200, u"+a+a+a+a+a+b", false, false},
      {"sets after stars", a200, u"*[a]*[a]*[a]*[a]*[a]*[b]", false, false},
      {"escapes after stars", a200 + u"\\", u"*\\a*\\a*\\a*\\a*\\a*\\\\", false, true},
      {"5000 stars, no c", ab50k, Rep(u"*a", 5000) + u"*c", false, false},
      {"5000 stars, final b", ab50k, Rep(u"*a", 5000) + u"*b", false, true},
      {"5000 stars before sets", ab50k, Rep(u"*[a]", 5000) + u"*[c-z]", false, false},
      {"long segment after a star", Rep(u"a", 20000), longSegment, false, false},
      // Deep star counts: 100 000 stars must not cost a stack frame each.
      {"100000 stars and letters", a100k, Rep(u"*a", 100000), false, true},
      {"100000 stars, one letter short", Rep(u"a", 99999), Rep(u"*a", 100000), false, false},
      {"100000 stars, then b", a100k, Rep(u"*a", 100000) + u"*b", false, false},
      {"100000 stars then a letter", u"xa", Rep(u"*", 100000) + u"a", false, true},
      // "?" cancels the pending star: each "*?" takes exactly one character.
      {"cancelled stars, exact length", Rep(u"a", 50000), Rep(u"*?", 50000), false, true},
      {"cancelled stars, one too many", Rep(u"a", 50001), Rep(u"*?", 50000), false, false},
  };
  for (const BigCase& c : cases) {
    EXPECT_EQ(kx::CompareWildcard(c.text, c.mask, false, c.simple), c.expected) << c.name;
    EXPECT_EQ(kx::CompareWildcard(c.text, c.mask, true, c.simple), c.expected) << c.name << ", ignoring case";
  }
}

}  // namespace
