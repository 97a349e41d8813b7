/*
 * Pins down the string helpers with tables of inputs and expected results: splitting with
 * delimiters and quotation marks, joining, appending, searching, slicing, trimming, affix tests,
 * list lookup, character translation and integer parsing. Positions in these helpers are 1-based,
 * and 0 stands for no match. SplitString stores each item's start position as the item's Value in
 * the TStringList it returns, which ItemsOf reads back. The last test runs outside the kx
 * namespace and names kx::ParseInteger in full.
 */
#include "text/string_utils.h"

#include <gtest/gtest.h>

#include "platform/utf8.h"

#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using Items = std::vector<std::pair<std::u16string, intptr_t>>;  // text, start position

// Pairs each item's text with its Value, which holds the item's 1-based start position, or 0 for
// an empty item.
Items ItemsOf(const TStringList& list) {
  Items out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i], list.Value(i));
  return out;
}

// For tests that check only the texts of the items.
std::vector<std::u16string> TextsOf(const TStringList& list) { return list.Items(); }

// merge collapses a run of delimiters into one split, skipLeading drops an empty first item, and
// skipEmptyLast drops an empty last item. keepQuotes keeps the quotation marks in the item. open
// and close pair marks by position, so "\"'" with "\"'" makes two independent kinds of quote.
struct SplitCase {
  std::u16string text, delims, open, close;
  bool merge, skipLeading, skipEmptyLast, keepQuotes;
  std::vector<std::u16string> expected;
};

// Without flags, empty text still gives one empty item. With merge and both skip flags, it gives
// none. Likewise, ";a" with only skipLeading loses its empty first item.
TEST(StringUtils, SplitStringItems) {
  const std::vector<SplitCase> cases = {
      {u"a;;b;", u";", u"", u"", false, false, false, false, {u"a", u"", u"b", u""}},
      {u"a;;b;", u";", u"", u"", true, true, true, false, {u"a", u"b"}},
      {u";a;;b;", u";", u"", u"", true, true, true, false, {u"a", u"b"}},
      {u";;a", u";", u"", u"", true, true, true, false, {u"a"}},
      {u";a", u";", u"", u"", false, false, false, false, {u"", u"a"}},
      {u";a", u";", u"", u"", false, true, false, false, {u"a"}},
      {u"", u";", u"", u"", false, false, false, false, {u""}},
      {u"", u";", u"", u"", true, true, true, false, {}},
      // several delimiter characters, merged across kinds
      {u"a; ,b", u"; ,", u"", u"", true, false, false, false, {u"a", u"b"}},
      // quoting: delimiters inside quotes are text; marks dropped or kept
      {u"a 'b c' d", u" ", u"'", u"'", false, false, false, false, {u"a", u"b c", u"d"}},
      {u"a 'b c' d", u" ", u"'", u"'", false, false, false, true, {u"a", u"'b c'", u"d"}},
      // a quote never closed runs to the end
      {u"a 'b c", u" ", u"'", u"'", false, false, false, false, {u"a", u"b c"}},
      // the same mark nests, only the outermost pair goes
      {u"x(a,(b,c)),y", u",", u"(", u")", false, false, false, false, {u"xa,(b,c)", u"y"}},
      // inside one kind of quote the other kind is ordinary
      {u"\"a'b\";'c\"d'", u";", u"\"'", u"\"'", false, false, false, false, {u"a'b", u"c\"d"}},
      // a mark that is also a delimiter ends the item before it
      {u"a'b c'", u"'", u"'", u"'", false, false, false, true, {u"a", u"'b c'", u""}},
  };
  for (const auto& c : cases) {
    auto list = SplitString(c.text, c.delims, c.open, c.close, c.merge, c.skipLeading,
                            c.skipEmptyLast, c.keepQuotes);
    EXPECT_EQ(TextsOf(list), c.expected)
        << "text <" << std::string(c.text.begin(), c.text.end()) << "> merge " << c.merge
        << " skipLeading " << c.skipLeading << " skipEmptyLast " << c.skipEmptyLast
        << " keepQuotes " << c.keepQuotes;
  }
}

// The overload with three flags has no quotation marks. In "ab 'cd'", c stands at 5 after the
// dropped mark at 4. With keepQuotes the item starts at the mark, 4. In ";;xy" the merged, skipped
// leading delimiters leave x at 3.
TEST(StringUtils, SplitStringStartPositions) {
  EXPECT_EQ(ItemsOf(SplitString(u"a;;b", u";", false, false, false)),
            (Items{{u"a", 1}, {u"", 0}, {u"b", 4}}));
  // the start is where the first kept character stood, after a dropped quotation mark
  EXPECT_EQ(ItemsOf(SplitString(u"ab 'cd'", u" ", u"'", u"'", false, false, false, false)),
            (Items{{u"ab", 1}, {u"cd", 5}}));
  EXPECT_EQ(ItemsOf(SplitString(u"ab 'cd'", u" ", u"'", u"'", false, false, false, true)),
            (Items{{u"ab", 1}, {u"'cd'", 4}}));
  EXPECT_EQ(ItemsOf(SplitString(u";;xy", u";", true, true, true)), (Items{{u"xy", 3}}));
}

// '(' pairs with the ')' at the same position in close. With close "]" it has no partner, so
// everything after it, "b),c", is one item with the '(' dropped.
TEST(StringUtils, SplitStringUnpairedOpeningMarkQuotesTheRest) {
  EXPECT_EQ(TextsOf(SplitString(u"a,(b),c", u",", u"[(", u"])", false, false, false, false)),
            (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(TextsOf(SplitString(u"a,(b),c", u",", u"[(", u"]", false, false, false, false)),
            (std::vector<std::u16string>{u"a", u"b),c"}));
}

// An empty list joins to empty text even with a quote mark. With a quote mark, every item is
// wrapped, empty ones included.
TEST(StringUtils, JoinStrings) {
  TStringList list;
  EXPECT_EQ(JoinStrings(list, u";", u"\""), u"");
  for (auto s : {u"", u"", u"a", u"", u"b"}) list.Add(s);
  // empty unquoted items at the start vanish, later ones keep their separator
  EXPECT_EQ(JoinStrings(list, u";", u""), u"a;;b");
  EXPECT_EQ(JoinStrings(list, u";", u"\""), u"\"\";\"\";\"a\";\"\";\"b\"");
}

// The separator goes between two non-empty parts. keepEmpty adds it for an empty addition too, but
// empty text never gains one: "" with "b" prepended gives "b".
TEST(StringUtils, AppendString) {
  struct Case {
    std::u16string text, addition, sep;
    bool prepend, keepEmpty;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"a", u"b", u",", false, false, u"a,b"},
      {u"a", u"b", u",", true, false, u"b,a"},
      {u"a", u"", u",", false, false, u"a"},
      {u"a", u"", u",", false, true, u"a,"},
      {u"a", u"", u",", true, true, u",a"},
      {u"", u"b", u",", true, true, u"b"},
      {u"", u"", u",", false, true, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AppendString(c.text, c.addition, c.sep, c.prepend, c.keepEmpty), c.expected)
        << std::string(c.text.begin(), c.text.end()) << " + "
        << std::string(c.addition.begin(), c.addition.end());
}

// Forward, a match must start at or after the 1-based offset, so offset 3 skips the "::" at 2 and
// finds 5. Backward, a match must end at or before length minus offset plus one. For "a::b::c"
// (length 7) with offset 3, that bound is 5, so the "::" at 5 to 6 is out and 2 is found. An
// offset below 1, a bound beyond the text, an empty needle or a needle longer than the text all
// give 0.
TEST(StringUtils, FindString) {
  struct Case {
    std::u16string sub, text;
    int offset;
    bool ignoreCase, fromEnd;
    int expected;
  };
  const std::vector<Case> cases = {
      {u"::", u"a::b::c", 1, false, false, 2},
      {u"::", u"a::b::c", 1, false, true, 5},
      {u"::", u"a::b::c", 3, false, false, 5},  // an overlap with the start is not enough
      {u"::", u"a::b::c", 6, false, false, 0},
      {u"::", u"a::b::c", 2, false, true, 5},   // ends at 6 = 7 - 2 + 1
      {u"::", u"a::b::c", 3, false, true, 2},   // must end at or before 5
      {u"::", u"a::b::c", 5, false, true, 2},
      {u"::", u"a::b::c", 6, false, true, 0},
      {u"::", u"a::b::c", 7, false, true, 0},
      {u"a", u"a", 1, false, true, 1},
      {u"", u"abc", 1, false, false, 0},
      {u"b", u"abc", 0, false, false, 0},
      {u"b", u"abc", -1, false, true, 0},
      {u"abcd", u"abc", 1, false, false, 0},
      {u"b", u"abc", 2147483647, false, false, 0},
      {u"b", u"abc", 2147483647, false, true, 0},
      {u"B", u"abc", 1, false, false, 0},
      {u"B", u"abc", 1, true, false, 2},
      {u"ÄX", u"bäxäx", 1, true, true, 4},
      // the upper-case table keeps ß, so it does not match SS
      {u"SS", u"straße", 1, true, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindString(c.sub, c.text, c.offset, c.ignoreCase, c.fromEnd), c.expected)
        << "offset " << c.offset << " ignoreCase " << c.ignoreCase << " fromEnd " << c.fromEnd;
}

// The flags in order: fold case, split at the last separator rather than the first, trim the first
// part, trim the rest.
TEST(StringUtils, SplitAtSeparator) {
  std::u16string first, rest;
  EXPECT_TRUE(SplitAtSeparator(u"a::b::c", u"::", false, true, false, false, first, rest));
  EXPECT_EQ(first, u"a::b");
  EXPECT_EQ(rest, u"c");
  EXPECT_TRUE(SplitAtSeparator(u"a::b::c", u"::", false, false, false, false, first, rest));
  EXPECT_EQ(first, u"a");
  EXPECT_EQ(rest, u"b::c");

  // Only the part whose trim flag is set is trimmed, so the rest keeps its leading space and
  // newline.
  EXPECT_TRUE(SplitAtSeparator(u" key \t= value\n", u"=", false, false, true, false, first, rest));
  EXPECT_EQ(first, u"key");
  EXPECT_EQ(rest, u" value\n");
  EXPECT_TRUE(SplitAtSeparator(u" key = value\n", u"=", false, false, false, true, first, rest));
  EXPECT_EQ(first, u" key ");
  EXPECT_EQ(rest, u"value");

  // With case folding, the separator "and" matches "AND" inside the text.
  EXPECT_TRUE(SplitAtSeparator(u"nameANDvalue", u"and", true, false, false, false, first, rest));
  EXPECT_EQ(first, u"name");
  EXPECT_EQ(rest, u"value");

  // When the separator is missing, the result is false and rest is cleared. first gets the whole
  // text, trimmed only if the first part's trim flag is set.
  rest = u"stale";
  EXPECT_FALSE(SplitAtSeparator(u"  none ", u"=", false, false, true, true, first, rest));
  EXPECT_EQ(first, u"none");
  EXPECT_EQ(rest, u"");
  EXPECT_FALSE(SplitAtSeparator(u"  none ", u"=", false, false, false, true, first, rest));
  EXPECT_EQ(first, u"  none ");
}

TEST(StringUtils, CopyRange) {
  struct Case {
    std::u16string text;
    int from, to;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"{abc}", 2, -2, u"abc"}, {u"ab", 2, -2, u"ab"},   {u"a", 2, -2, u"a"},
      {u"abc", 5, 9, u"c"},      {u"abc", 3, 1, u"abc"},  {u"abc", -1, -1, u"c"},
      {u"abc", 0, 0, u"a"},      {u"abc", -9, 2, u"ab"},  {u"", 1, 3, u""},
      {u"abc", -2147483647 - 1, 2147483647, u"abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CopyRange(c.text, c.from, c.to), c.expected) << c.from << ".." << c.to;
}

// LastChar returns text, empty for empty input. Trim strips any code unit up to 32 from both ends,
// so control characters like \x01 and \x1f go too.
TEST(StringUtils, LastCharAndTrim) {
  EXPECT_EQ(LastChar(u"abc"), u"c");
  EXPECT_EQ(LastChar(u""), u"");
  EXPECT_EQ(Trim(u"\t\r\n a b \x01 "), u"a b");
  EXPECT_EQ(Trim(u" \x1f "), u"");
  EXPECT_EQ(Trim(u"\u00a0x\u00a0"), u"\u00a0x\u00a0");  // only codes up to 32 go
}

// Case folding here covers letters beyond ASCII, as in Ä and ä, but does not equate letters that
// differ by accent. DeletePrefix and DeleteSuffix return the text unchanged when the affix does
// not match or is longer than the text.
TEST(StringUtils, PrefixAndSuffix) {
  EXPECT_TRUE(HasPrefix(u"abc", u"", false));
  EXPECT_FALSE(HasSuffix(u"abc", u"", false));
  EXPECT_TRUE(HasPrefix(u"", u"", false));
  EXPECT_FALSE(HasPrefix(u"ab", u"abc", true));
  EXPECT_FALSE(HasSuffix(u"bc", u"abc", true));
  EXPECT_TRUE(HasPrefix(u"Ärger", u"äR", true));
  EXPECT_FALSE(HasPrefix(u"Ärger", u"äR", false));
  EXPECT_FALSE(HasPrefix(u"Arger", u"Ä", true));  // accents are not case
  EXPECT_TRUE(HasSuffix(u"file.TXT", u".txt", true));
  EXPECT_FALSE(HasSuffix(u"file.TXT", u".txt", false));
  EXPECT_TRUE(HasSuffix(u"file.txt", u".txt", false));

  EXPECT_EQ(DeletePrefix(u"Ärger", u"äR", true), u"ger");
  EXPECT_EQ(DeletePrefix(u"Ärger", u"äR", false), u"Ärger");
  EXPECT_EQ(DeletePrefix(u"abc", u"", false), u"abc");
  EXPECT_EQ(DeleteSuffix(u"file.TXT", u".txt", true), u"file");
  EXPECT_EQ(DeleteSuffix(u"file.TXT", u"", true), u"file.TXT");
  EXPECT_EQ(DeleteSuffix(u"txt", u".txt", true), u"txt");
}

// The list form returns the 0-based index of the first match, or -1. With case folding, "BETA"
// first meets "beta" at 1, and an empty needle finds the empty item. The text form splits at any
// of the delimiter characters and counts empty items, so "" is item 1 of "a;;b".
TEST(StringUtils, IndexOfString) {
  TStringList list;
  for (auto s : {u"Alpha", u"beta", u"BETA", u""}) list.Add(s);
  EXPECT_EQ(IndexOfString(u"BETA", list, true), 1);
  EXPECT_EQ(IndexOfString(u"BETA", list, false), 2);
  EXPECT_EQ(IndexOfString(u"alpha", list, false), -1);
  EXPECT_EQ(IndexOfString(u"", list, false), 3);
  EXPECT_EQ(IndexOfString(u"gamma", TStringList{}, true), -1);

  EXPECT_EQ(IndexOfString(u"TXT", u"exe;txt;lua", true, u";"), 1);
  EXPECT_EQ(IndexOfString(u"TXT", u"exe;txt;lua", false, u";"), -1);
  EXPECT_EQ(IndexOfString(u"", u"a;;b", false, u";"), 1);
  EXPECT_EQ(IndexOfString(u"b", u"a b,c", false, u" ,"), 1);
}

// Each character found in the from set is replaced by the character at the same position in the to
// set, and the first position wins for repeats. Characters beyond the end of the to set are
// deleted, or replaced by the filler if one is given. With both sets empty, the text is
// upper-cased whatever the folding flag, or every character becomes the filler.
TEST(StringUtils, TranslateChars) {
  struct Case {
    std::u16string text, to, from;
    std::optional<char16_t> filler;
    bool ignoreCase;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"Hello", u"01", u"eo", std::nullopt, true, u"H0ll1"},
      {u"Hello", u"0", u"eo", std::nullopt, true, u"H0ll"},
      {u"Hello", u"0", u"eo", u'*', true, u"H0ll*"},
      {u"Hello", u"", u"", std::nullopt, true, u"HELLO"},
      {u"straße", u"", u"", std::nullopt, false, u"STRAßE"},
      {u"Hello", u"", u"", u'#', false, u"#####"},
      {u"", u"x", u"a", std::nullopt, true, u""},
      // case: the lookup folds, the replacement is used as given
      {u"HELLO", u"ab", u"He", std::nullopt, true, u"abLLO"},
      {u"HELLO", u"ab", u"He", std::nullopt, false, u"aELLO"},
      {u"ÄÖü", u"aou", u"äöÜ", std::nullopt, true, u"aou"},
      // the first position in FromChars counts
      {u"aa", u"12", u"aa", std::nullopt, false, u"11"},
      // every character deleted
      {u"eeee", u"", u"e", std::nullopt, false, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TranslateChars(c.text, c.to, c.from, c.filler, c.ignoreCase), c.expected)
        << std::string(c.text.begin(), c.text.end());
}

}  // namespace
}  // namespace kx

namespace {

// Leading spaces, a sign, and hexadecimal written with '$' or "0x" are accepted. Trailing spaces,
// other trailing characters, a lone sign or '$', empty text and values outside int32 yield
// nullopt.
TEST(StringUtilsParseInteger, AcceptsWhatTheIntegerConversionAccepts) {
  struct {
    std::u16string text;
    std::optional<int32_t> value;
  } cases[] = {
      {u"16", 16}, {u"  -5", -5}, {u"+7", 7}, {u"$1F", 31}, {u"0x10", 16}, {u"-$A", -10},
      {u"2147483647", 2147483647}, {u"-2147483648", INT32_MIN}, {u"2147483648", std::nullopt},
      {u"", std::nullopt}, {u"-", std::nullopt}, {u"$", std::nullopt}, {u"12a", std::nullopt},
      {u"1 ", std::nullopt}, {u"abc", std::nullopt}, {u"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::ParseInteger(c.text), c.value) << kx::platform::ToUtf8(c.text);
}

}  // namespace
