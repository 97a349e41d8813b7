/*
 * Checks kx::CompareWildcard against a table of text and mask pairs. Each row runs as its own
 * parameterized test and carries the case-folding flag, the simple flag and the expected answer. A
 * failing row prints both strings so it can be found in the table. A plain test then checks
 * kx::MatchFileNameWildcard on masks that end in a dot.
 */
#include "scan/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table. With simple set, '+', '[' and '\\' are plain characters, so "a+" matches
// only "a+" and "[x" matches "[x". '*' stays a wildcard even then, so "a\\*b" accepts both "a\\b"
// and "a\\xyzb".
struct Case {
  const char16_t* text;
  const char16_t* mask;
  bool ignoreCase;
  bool simple;
  bool expected;
};

class WildcardTest : public testing::TestWithParam<Case> {};

TEST_P(WildcardTest, Compare) {
  const Case& c = GetParam();
  // The fields are bare pointers, so char_traits gives the length used to copy them into the
  // failure message.
  EXPECT_EQ(kx::CompareWildcard(c.text, c.mask, c.ignoreCase, c.simple), c.expected)
      << "text '" << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << "' mask '"
      << std::string(c.mask, c.mask + std::char_traits<char16_t>::length(c.mask)) << "'";
}

// An empty mask matches only empty text. '+' needs one character and then acts like '*'. '~' right
// after '[' negates the set; "[~]" alone takes any one character, while "[]" takes none. Inside a
// set, '\\' escapes ']' and '-', and a '-' just before ']' is literal. With case folding, ranges
// fold too, so "Q" is in "[a-z]". A mask with an unclosed set or a trailing '\\' matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTest,
    testing::Values(
        // empty mask and star
        Case{u"", u"", true, false, true}, Case{u"a", u"", true, false, false}, Case{u"", u"*", true, false, true},
        Case{u"abc", u"*", true, false, true}, Case{u"", u"**", true, false, true},
        // case folding, also beyond ASCII
        Case{u"README.TXT", u"*.txt", true, false, true}, Case{u"notes.Txt", u"*.txt", true, false, true},
        Case{u"README.TXT", u"*.txt", false, false, false}, Case{u"ÄRGER.txt", u"ärger.*", true, false, true},
        Case{u"ärger", u"ÄRGER", false, false, false},
        // pending stars and question marks
        Case{u"a", u"*?", true, false, true}, Case{u"ab", u"*?", true, false, false},
        Case{u"", u"*?", true, false, false}, Case{u"a", u"?*", true, false, true},
        Case{u"ab", u"?*", true, false, true}, Case{u"", u"?*", true, false, false},
        Case{u"ax", u"*?x", true, false, true}, Case{u"abx", u"*?x", true, false, false},
        Case{u"abcabc", u"*bc", true, false, true}, Case{u"abcab", u"*bc", true, false, false},
        Case{u"a.b.c", u"*.c", true, false, true},
        // plus: one character, then like a star
        Case{u"x", u"+", true, false, true}, Case{u"", u"+", true, false, false},
        Case{u"a", u"a+", true, false, false}, Case{u"abc", u"a+", true, false, true},
        Case{u"a+", u"a+", true, true, true}, Case{u"ab", u"a+", true, true, false},
        // sets, ranges, negation, escapes inside sets
        Case{u"b", u"[abc]", true, false, true}, Case{u"d", u"[abc]", true, false, false},
        Case{u"a1", u"[~0-9]*", true, false, true}, Case{u"1a", u"[~0-9]*", true, false, false},
        Case{u"q", u"[~]", true, false, true}, Case{u"", u"[~]", true, false, false},
        Case{u"a", u"[]", true, false, false}, Case{u"]", u"[\\]]", true, false, true},
        Case{u"-", u"[a\\-z]", true, false, true}, Case{u"m", u"[a\\-z]", true, false, false},
        Case{u"Q", u"[a-z]", true, false, true}, Case{u"q", u"[A-Z]", false, false, false},
        Case{u"file1.txt", u"*[0-9].txt", true, false, true}, Case{u"a12.txt", u"*[0-9].txt", true, false, true},
        Case{u"12.txt", u"*[0-9].txt", true, false, true}, Case{u"file.txt", u"*[0-9].txt", true, false, false},
        Case{u"[x", u"[x", true, true, true},
        // escapes
        Case{u"a*b", u"a\\*b", true, false, true}, Case{u"axb", u"a\\*b", true, false, false},
        Case{u"ab[x", u"*\\[x", true, false, true}, Case{u"a\\b", u"a\\*b", true, true, true},
        Case{u"a\\xyzb", u"a\\*b", true, true, true},
        // malformed masks never match and never read past the mask
        Case{u"a", u"[a", true, false, false}, Case{u"a", u"a\\", true, false, false},
        Case{u"ab", u"*[a", true, false, false}, Case{u"-", u"[a-]", true, false, true},
        Case{u"a", u"[a-]", true, false, true}, Case{u"b", u"[a-]", true, false, false},
        Case{u"x", u"[\\", true, false, false}, Case{u"x", u"[x-\\", true, false, false}));

// "*." takes "README" but not "a.txt", and "a?c." takes "abc" but not "abc.txt".
TEST(WildcardFileName, MaskEndingInDotSelectsNamesWithoutExtension) {
  EXPECT_TRUE(kx::MatchFileNameWildcard(u"README", u"*."));
  EXPECT_FALSE(kx::MatchFileNameWildcard(u"a.txt", u"*."));
  EXPECT_TRUE(kx::MatchFileNameWildcard(u"abc", u"a?c."));
  EXPECT_FALSE(kx::MatchFileNameWildcard(u"abc.txt", u"a?c."));
}

}  // namespace
