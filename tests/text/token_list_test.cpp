#include "text/token_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
namespace {

using Tokens = std::vector<std::u16string>;

std::string Show(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Tokens by Count and random access.
Tokens ByIndex(TTokenList& tl) {
  Tokens out;
  const int n = tl.Count();
  for (int i = 0; i < n; ++i) out.push_back(tl.Token(i));
  return out;
}

// Tokens by First/Next until Eof; a step at the end that stores nothing is not a token.
// Count is asked in every step, which must not disturb the walk.
Tokens ByStepping(TTokenList& tl) {
  Tokens out;
  for (tl.First();; tl.Next()) {
    if (tl.Index() < tl.Count()) out.push_back(tl.CurrentToken());
    if (tl.Eof()) break;
  }
  return out;
}

struct Case {
  std::u16string delims, white;
  bool quoting;
  std::u16string text;
  Tokens expected;
  std::vector<int> starts;  // checked when given
};

TEST(TokenList, TokensBothWays) {
  const std::u16string kDefault = u" +-*=,;:/()[]{}#&%";
  const std::vector<Case> cases = {
      // the lister's settings
      {u"|", u"", false, u"a|b|c", {u"a", u"b", u"c"}, {0, 2, 4}},
      {u"|", u"", false, u"", {}, {}},
      {u"|", u"", false, u"|", {u""}, {0}},
      {u"|", u"", false, u"a|", {u"a"}, {0}},
      {u"|", u"", false, u"|a", {u"", u"a"}, {0, 1}},
      {u"|", u"", false, u"a||b", {u"a", u"", u"b"}, {0, 2, 3}},
      {u"|", u"", false, u"a||", {u"a", u""}, {0, 2}},
      {u"|", u"", false, u" a |b", {u" a ", u"b"}, {0, 4}},
      // every delimiter ends one token
      {kDefault, u"", false, u"x = a", {u"x", u"", u"", u"a"}, {0, 2, 3, 4}},
      // a blank in both sets: runs of blanks separate once
      {u" ", u" ", false, u"a   b", {u"a", u"b"}, {0, 4}},
      // white space is skipped only before a token, not inside or after it
      {u";", u" ", false, u"  a b ;c", {u"a b ", u"c"}, {2, 7}},
      {u";", u" ", false, u"a; ", {u"a"}, {}},
      // quoting
      {u";", u"", true, u"a;'b;c';d", {u"a", u"b;c", u"d"}, {0, 2, 8}},
      {u";", u"", true, u"'a;b", {u"a;b"}, {}},
      {u";", u"", true, u"x'y'z", {u"xyz"}, {}},
      {u";", u"", true, u"'a''b'", {u"ab"}, {}},
      {u";", u"", true, u"\"a'b\";c", {u"a'b", u"c"}, {}},
      {u";", u" ", true, u"  'a b' ;c", {u"a b ", u"c"}, {2, 9}},
      {u";", u"", false, u"'a;b'", {u"'a", u"b'"}, {}},
      // a quotation mark that is also white space opens a quote (and does not stall the scan)
      {u";", u"'", true, u"'a b';c", {u"a b", u"c"}, {}},
  };
  for (const auto& c : cases) {
    TTokenList tl;
    tl.SetDelimiters(c.delims);
    tl.SetWhiteSpaces(c.white);
    tl.SetUseQuotationMarks(c.quoting);
    tl.SetFromString(c.text);
    EXPECT_EQ(ByIndex(tl), c.expected) << "text <" << Show(c.text) << ">";
    EXPECT_EQ(ByStepping(tl), c.expected) << "text <" << Show(c.text) << ">";
    for (size_t i = 0; i < c.starts.size(); ++i)
      EXPECT_EQ(tl.Pos(int(i)), c.starts[i]) << "text <" << Show(c.text) << "> token " << i;
  }
}

TEST(TokenList, Defaults) {
  TTokenList tl(u"x+y");
  EXPECT_EQ(tl.Delimiters(), u" +-*=,;:/()[]{}#&%");
  EXPECT_EQ(tl.WhiteSpaces(), u"");
  EXPECT_EQ(tl.QuotationMarks(), u"\"'");
  EXPECT_FALSE(tl.UseQuotationMarks());
  EXPECT_EQ(tl.Index(), -1);
  EXPECT_FALSE(tl.Eof());
  EXPECT_EQ(ByIndex(tl), (Tokens{u"x", u"y"}));
}

TEST(TokenList, EmptyText) {
  for (TTokenList tl : {TTokenList(), TTokenList(u"")}) {
    EXPECT_FALSE(tl.Eof());
    EXPECT_EQ(tl.Count(), 0);
    EXPECT_EQ(tl.First(), u"");
    EXPECT_TRUE(tl.Eof());
    EXPECT_EQ(tl.Next(), u"");
    EXPECT_THROW(tl.Last(), std::out_of_range);
  }
}

TEST(TokenList, SteppingBackReturnsStoredTokens) {
  TTokenList tl;
  tl.SetDelimiters(u"|");
  tl.SetFromString(u"a|b|c");
  EXPECT_EQ(tl.First(), u"a");
  EXPECT_EQ(tl.Count(), 3);  // counted aside
  EXPECT_EQ(tl.Index(), 0);
  EXPECT_EQ(tl.CurrentPos(), 2);
  EXPECT_EQ(tl.Next(), u"b");
  EXPECT_EQ(tl.Prior(), u"a");
  EXPECT_EQ(tl.Index(), 0);
  EXPECT_EQ(tl.Next(), u"b");  // stored, the scan position stays
  EXPECT_EQ(tl.CurrentPos(), 4);
  EXPECT_EQ(tl.Next(), u"c");
  EXPECT_TRUE(tl.Eof());
  EXPECT_EQ(tl.Next(), u"");
  EXPECT_EQ(tl.Next(), u"");
  EXPECT_EQ(tl.Index(), 4);  // keeps growing past the end

  tl.First();
  EXPECT_THROW(tl.Prior(), std::out_of_range);
  EXPECT_EQ(tl.Index(), -1);
  EXPECT_EQ(tl.CurrentToken(), u"a");  // the failed lookup changed nothing else
  EXPECT_EQ(tl.Next(), u"a");
}

TEST(TokenList, LastAndRandomAccess) {
  TTokenList tl;
  tl.SetDelimiters(u"|");
  tl.SetFromString(u"a|b|c");
  EXPECT_EQ(tl.Last(), u"c");
  EXPECT_EQ(tl.Index(), 2);
  EXPECT_EQ(tl.Next(), u"");
  EXPECT_TRUE(tl.Eof());

  tl.SetFromString(u"a|b|c");
  EXPECT_EQ(tl.Token(1), u"b");
  EXPECT_EQ(tl.Index(), 1);
  EXPECT_EQ(tl.Token(0), u"a");
  EXPECT_EQ(tl.Index(), 1);  // a stored token does not move the index
  EXPECT_EQ(tl.CurrentToken(), u"a");
  EXPECT_EQ(tl.Next(), u"c");
  EXPECT_THROW(tl.Token(-1), std::out_of_range);
  EXPECT_THROW(tl.Pos(-1), std::out_of_range);
  EXPECT_EQ(tl.Token(7), u"");
  EXPECT_EQ(tl.Pos(7), 5);  // fewer tokens: the scan position, here the end
  EXPECT_EQ(tl[2], u"c");
}

TEST(TokenList, SetIndex) {
  TTokenList tl;
  tl.SetDelimiters(u"|");
  tl.SetFromString(u"a|b|c");
  tl.SetIndex(1);  // reads on
  EXPECT_EQ(tl.Index(), 1);
  EXPECT_EQ(tl.CurrentToken(), u"b");
  EXPECT_EQ(tl.Next(), u"c");
  tl.SetIndex(0);  // already read
  EXPECT_EQ(tl.Next(), u"b");
  tl.SetIndex(-1);
  EXPECT_EQ(tl.Next(), u"a");
  tl.SetIndex(10);  // beyond the end: one past the last token
  EXPECT_EQ(tl.Index(), 3);
  EXPECT_EQ(tl.Next(), u"");
  EXPECT_THROW(tl.SetIndex(-2), std::out_of_range);
}

TEST(TokenList, SettingsResetAndRecount) {
  TTokenList tl;
  tl.SetDelimiters(u"|");
  tl.SetFromString(u"a|b|c;d");
  EXPECT_EQ(tl.Count(), 3);
  EXPECT_EQ(tl.Token(2), u"c;d");
  tl.SetDelimiters(u";");
  EXPECT_EQ(tl.Index(), -1);
  EXPECT_EQ(tl.Count(), 2);
  EXPECT_EQ(tl.First(), u"a|b|c");

  tl.SetFromString(u"'x;y';z");
  EXPECT_EQ(tl.Count(), 3);
  tl.Next();
  tl.SetUseQuotationMarks(true);
  EXPECT_EQ(tl.Index(), -1);
  EXPECT_EQ(tl.Count(), 2);
  EXPECT_EQ(tl.First(), u"x;y");
  tl.SetQuotationMarks(u"\"");
  EXPECT_EQ(tl.Count(), 3);
  EXPECT_EQ(tl.First(), u"'x");

  tl.SetFromString(u"  x;y");
  EXPECT_EQ(tl.First(), u"  x");
  tl.SetWhiteSpaces(u" ");
  EXPECT_EQ(tl.First(), u"x");
}

TEST(TokenList, ReusedForManyLines) {
  TTokenList tl;
  tl.SetDelimiters(u"|");
  const std::vector<std::pair<std::u16string, Tokens>> lines = {
      {u"long first column|x", {u"long first column", u"x"}},
      {u"a", {u"a"}},
      {u"", {}},
      {u"|||", {u"", u"", u""}},
      {u"p|q", {u"p", u"q"}},
  };
  for (const auto& [line, expected] : lines) {
    tl.SetFromString(line);
    EXPECT_EQ(ByIndex(tl), expected) << Show(line);
  }
}

TEST(TokenList, TextEndsAtNul) {
  TTokenList tl(std::u16string(u"a|b\0|c", 6));
  tl.SetDelimiters(u"|");
  EXPECT_EQ(ByIndex(tl), (Tokens{u"a", u"b"}));
  tl.SetFromString(std::u16string(u"\0a", 2));
  EXPECT_EQ(tl.Count(), 0);
}

TEST(TokenList, FromStringsEndsEveryLineWithCrLf) {
  TStringList lines;
  lines.Add(u"a|b");
  lines.Add(u"c");
  TTokenList tl(lines);
  tl.SetDelimiters(u"\r\n");
  EXPECT_EQ(ByIndex(tl), (Tokens{u"a|b", u"", u"c", u""}));
  EXPECT_EQ(tl.Pos(2), 5);
  tl.SetFromStrings(TStringList{});
  EXPECT_EQ(tl.Count(), 0);
}

TEST(TokenList, CountIsSixteenBit) {
  TTokenList tl;
  tl.SetDelimiters(u"|");
  tl.SetFromString(std::u16string(65537, u'|'));  // one empty token per delimiter
  EXPECT_EQ(tl.Count(), 1);
}

TEST(TokenList, LongSetsAreTruncated) {
  TTokenList tl(u"a|b");
  std::u16string set(63, u'#');
  tl.SetDelimiters(set + u"|");
  EXPECT_EQ(tl.Delimiters(), set);
  EXPECT_EQ(tl.Count(), 1);
  tl.SetDelimiters(std::u16string(u"#\0|", 3));  // a set ends at NUL too
  EXPECT_EQ(tl.Delimiters(), u"#");
  EXPECT_EQ(tl.Count(), 1);
}

}  // namespace
}  // namespace kx
