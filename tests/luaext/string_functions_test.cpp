// The string additions as scripts call them, mostly in method form. Texts are UTF-8; H()
// shows the exact bytes of a result, J() the items of a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "luaext_test_state.h"
#include "platform/narrow_text.h"

namespace kx {
namespace {

using kxtest::BrixState;

// One snippet and the text Eval must return for it, in a state that already has H and J defined.
struct Case {
  const char* code;
  const char* result;
};

// Each call uses a fresh state. H and J are defined first, and the definition must return "" so
// that a broken helper stops the test before any case runs.
void ExpectResults(const std::vector<Case>& cases) {
  BrixState lua;
  ASSERT_EQ(lua.Eval(R"(
    function H(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
    function J(t) return #t .. "[" .. table.concat(t, "|") .. "]" end)"),
            "");
  for (const Case& c : cases) EXPECT_EQ(lua.Eval(c.code), c.result) << c.code;
}

// delete(start, count) counts characters from 1. Start defaults to 1 and 0 acts as 1, while a
// negative start counts from the end, so -2 on "abcdef" removes "e". A negative count runs to the
// end, a count beyond the end is cut short, and a start past the end removes nothing. A start
// before the string eats into the count, so delete(-10, 1) on "abc" removes "a". Bytes that are
// not UTF-8 count one character each: in the fifth-from-last case, position 3 is "a".
TEST(StringFunctions, Delete) {
  ExpectResults({
      {"return ('abcdef'):delete(2, 3)", "adef"},
      {"return ('abcdef'):delete(-2)", "abcdf"},
      {"return ('abcdef'):delete()", "bcdef"},
      {"return ('abcdef'):delete(0)", "bcdef"},
      {"return ('abc'):delete(3, 1)", "abc"},
      {"return ('abc'):delete(2, 10)", "a"},
      {"return ('abc'):delete(4)", "abc"},
      {"return ('abc'):delete(-10, 1)", "bc"},
      {"return ('abc'):delete(2, -1)", "a"},
      {"return ('abc'):delete(math.mininteger)", "bc"},
      // Positions are characters, not bytes: a UTF-8 character goes whole.
      {"return ('äb'):delete(1)", "b"},
      {"return ('a€b'):delete(2)", "ab"},
      {"return ('a€b'):delete(-1)", "a€"},
      {"return H(('\\xff\\xfeab'):delete(3))", "fffe62"},
      {"return H(('\\xff\\xed\\xa0\\x80'):delete(5))", "ffeda080"},
      {"return ('abc'):delete(1.5)",
       "error: snippet:1: bad argument #1 to 'delete' (number has no integer representation)"},
      {"return ('abc'):delete('x')", "error: snippet:1: bad argument #1 to 'delete' (number expected, got string)"},
      {"return string.delete()", "error: snippet:1: bad argument #1 to 'delete' (string expected, got no value)"},
  });
}

// Matching ignores case by default, including non-ASCII letters; false as the second argument
// makes it exact. A missing affix acts as the empty string, which startswith accepts and endswith
// does not. A string that does not end with the affix comes back unchanged.
TEST(StringFunctions, Affixes) {
  ExpectResults({
      {"return ('Hello'):deletefirst('he')", "llo"},
      {"return ('Hello'):deletefirst('he', false)", "Hello"},
      {"return ('Hello'):deletefirst()", "Hello"},
      {"return ('Äpfel'):deletefirst('ä')", "pfel"},
      {"return ('file.TXT'):deletelast('.txt')", "file"},
      {"return ('file.TXT'):deletelast('.txt', false)", "file.TXT"},
      {"return ('Maß'):deletelast('ß')", "Ma"},
      {"return ('abc'):deletelast()", "abc"},
      {"return H(('\\xffabc'):deletelast('c'))", "ff6162"},
      {"return H(('\\xed\\xa0\\x80x'):deletefirst('y'))", "eda08078"},
      {"return ('abc'):startswith(), ('abc'):endswith()", "true, false"},
      {"return ('abc'):startswith(''), ('abc'):endswith('')", "true, false"},
      {"return ('ÄBC'):startswith('äb'), ('ÄBC'):startswith('äb', false)", "true, false"},
      {"return ('x€'):endswith('X€'), ('x€'):endswith('X€', false)", "true, false"},
      {"return string.startswith()", "error: snippet:1: bad argument #1 to 'startswith' (string expected, got no value)"},
      {"return string.deletefirst({})", "error: snippet:1: bad argument #1 to 'deletefirst' (string expected, got table)"},
  });
}

// indexof takes its list either as a table or as text split on "|". A third argument gives a set
// of separator characters instead. Items are compared as text, so the number 2 matches "2", and an
// empty item matches "". A non-string item is reported as argument #-1.
TEST(StringFunctions, IndexOf) {
  ExpectResults({
      {"return ('b'):indexof({'a', 'B'})", "2"},
      {"return ('b'):indexof({'a', 'B'}, false)", "nil"},
      {"return ('b'):indexof('a|b|c')", "2"},
      {"return ('x'):indexof('a|b')", "nil"},
      {"return ('ö'):indexof('a;Ö', true, ';')", "2"},
      {"return ('c'):indexof('a,b;c', true, ',;')", "3"},
      {"return ('2'):indexof({1, 2})", "2"},
      {"return (''):indexof('a||b')", "2"},
      {"return string.indexof('a', {'a', {}})", "error: snippet:1: bad argument #-1 to 'indexof' (string expected, got table)"},
      {"return ('a'):indexof()", "error: snippet:1: bad argument #1 to 'indexof' (string expected, got no value)"},
  });
}

// split uses a space by default and keeps the empty items between adjacent separators. An empty
// separator splits into single characters, and so gives no items at all for "". tokenlist with
// true merges runs of separators, and the later flags drop empty items at the ends. tokenlistex
// groups quoted text into one item, with the seventh argument keeping the quotes. splitfirst trims
// both halves unless arguments 3 and 4 are false. Without a match it returns the whole string and
// an empty string, and with an empty separator only one value.
TEST(StringFunctions, Split) {
  ExpectResults({
      {"return J(('a  b'):split())", "3[a||b]"},
      {"return J(('a,b;c'):split(',;'))", "3[a|b|c]"},
      {"return J((''):split())", "1[]"},
      {"return J(('abc'):split(''))", "3[a|b|c]"},
      {"return J(('äb€'):split(''))", "3[ä|b|€]"},
      {"return J((''):split(''))", "0[]"},
      {"return J(('a€b€c'):split('€'))", "3[a|b|c]"},
      {"return J(('a  b'):tokenlist(' ', true))", "2[a|b]"},
      {"return J(('a  b'):tokenlist())", "3[a||b]"},
      {"return J((' a b '):tokenlist(' ', false, true, true))", "2[a|b]"},
      {"return J(('a \"b c\" d'):tokenlistex())", "3[a|b c|d]"},
      {"return J(('a \"b c\" d'):tokenlistex(' ', '\"', '\"', false, false, false, true))", "3[a|\"b c\"|d]"},
      {"return J(('a «b c» d'):tokenlistex(' ', '«', '»'))", "3[a|b c|d]"},
      {"return ('key = value'):splitfirst('=')", "key, value"},
      {"return ('key = value'):splitfirst('=', true, false, false)", "key ,  value"},
      {"return ('abc'):splitfirst('=')", "abc, "},
      {"return (' abc '):splitfirst('=')", "abc, "},
      {"return ('a.b.c'):splitlast('.')", "a.b, c"},
      {"return ('a.b.c'):splitfirst('.')", "a, b.c"},
      {"return select('#', ('abc'):splitfirst(''))", "1"},
      {"return H(('\\xff '):splitfirst(''))", "ff20"},
      {"return ('aXb'):splitfirst('x')", "a, b"},
      {"return ('aXb'):splitfirst('x', false)", "aXb, "},
      {"return ('ä€ü'):splitfirst('€')", "ä, ü"},
      {"return ('a b'):splitfirst()", "a, b"},
      {"return string.split()", "error: snippet:1: bad argument #1 to 'split' (string expected, got no value)"},
  });
}

// Each character of the third argument maps to the character at the same position in the first
// argument. Matching ignores case unless the fourth argument is false. Characters beyond the first
// argument's length become the fill character, or are dropped when there is no fill or it is "".
// So translate('x', 'abc') on "abc" gives "x".
TEST(StringFunctions, Translate) {
  ExpectResults({
      {"return ('Hello'):translate('01', 'eo')", "H0ll1"},
      {"return ('HELLO'):translate('01', 'eo')", "H0LL1"},
      {"return ('HELLO'):translate('01', 'eo', nil, false)", "HELLO"},
      {"return ('äÖü'):translate('ao', 'äö')", "aoü"},
      {"return ('a€b'):translate('E', '€')", "aEb"},
      {"return ('abc'):translate('x', 'abc', '-')", "x--"},
      {"return ('abc'):translate('x', 'abc', '€')", "x€€"},
      {"return ('abc'):translate('x', 'abc')", "x"},
      {"return ('abc'):translate('x', 'abc', '')", "x"},
      {"return H(('\\xffa'):translate('b', 'a'))", "ff62"},
      {"return H(('\\xffa'):translate('b', 'c'))", "ff61"},
      {"return ('abc'):translate('x')", "error: snippet:1: bad argument #2 to 'translate' (string expected, got no value)"},
  });
}

// compare returns -1, 0 or 1 and ignores case by default; with no argument it compares against the
// empty string, giving 1. In comparewildcard, "?" matches one whole character such as "ö". Bracket
// sets only work when the third argument is true.
TEST(StringFunctions, CompareAndWildcards) {
  ExpectResults({
      {"return ('a'):compare('B'), ('b'):compare('A'), ('a'):compare('A')", "-1, 1, 0"},
      {"return ('a'):compare('z'), ('z'):compare('a')", "-1, 1"},
      {"return ('a'):compare('A', false) ~= 0, ('a'):compare()", "true, 1"},
      {"return ('ÄÖ'):compare('äö')", "0"},
      {"return ('abc'):issame('ABC'), ('abc'):issame('ABC', false), ('abc'):issame('abc', false)",
       "true, false, true"},
      {"return ('ÄÖ€'):issame('äö€'), (''):issame()", "true, true"},
      {"return ('Readme.TXT'):comparewildcard('*.txt')", "true"},
      {"return ('Readme.TXT'):comparewildcard('*.txt', false)", "false"},
      {"return ('a1'):comparewildcard('[a-z]1'), ('a1'):comparewildcard('[a-z]1', true, true)", "false, true"},
      {"return ('Größe.txt'):comparewildcard('GR?SSE.*'), ('Größe.txt'):comparewildcard('gr?ße.*')", "false, true"},
      {"return ('abc'):comparewildcard(), (''):comparewildcard()", "false, true"},
      {"return string.compare()", "error: snippet:1: bad argument #1 to 'compare' (string expected, got no value)"},
  });
}

// Distances and sound codes work on folded characters. phonetic with false or nil gives a
// different code for the same name than the default does. normalize maps letters to upper-case
// ASCII, with "ß" becoming "SS", and keeps characters it cannot map, such as "€".
TEST(StringFunctions, SoundsAndDistance) {
  ExpectResults({
      {"return ('Haus'):levenshtein('maus')", "1"},
      // Characters, not bytes; accents and case fold first.
      {"return ('äb'):levenshtein('ab'), ('€b'):levenshtein('b')", "0, 1"},
      {"return ('a'):levenshtein()", "error: snippet:1: bad argument #1 to 'levenshtein' (string expected, got no value)"},
      {"return ('Meier'):phonetic(), ('Meier'):colognephonetic()", "MEIA, 67"},
      {"return ('Müller'):colognephonetic(), ('Mueller'):colognephonetic()", "657, 657"},
      {"return ('Meier'):phonetic(false), ('Meier'):phonetic(nil), ('Müller'):phonetic(false)", "NEIA, NEIA, NILA"},
      {"return ('Knight'):metaphone(), (''):metaphone()", "NT, "},
      {"return ('äöü straße é'):normalize()", "AOU STRASE E"},
      {"return ('€x'):normalize()", "€X"},
      {"return string.normalize()", "error: snippet:1: bad argument #1 to 'normalize' (string expected, got no value)"},
  });
  // Bytes that are no UTF-8 survive where narrow text is UTF-8; in a code page every byte is a
  // character (1252: y with diaeresis upper-cases to 0x9F, the A with tilde stays).
  const bool narrowIsUtf8 = platform::WideToNarrow(u"\u00E4").size() == 2;
  // The expected bytes depend on whether narrow text is UTF-8, as the check one line above
  // decides.
  ExpectResults({{"return H(('\\xffa\\xc3'):normalize())", narrowIsUtf8 ? "ff41c3" : "9f41c3"}});
}

// Where narrow text is UTF-8, a character beyond U+FFFF (two UTF-16 units) is one character
// like any other: counted once in positions, lengths, sets and distances, and never cut in
// half. A lone byte that is no UTF-8 (\x80) is a character of its own, never the second half
// of a real character (U+10C80 is D803 DC80 in UTF-16).
TEST(StringFunctions, CharactersAreCodePoints) {
  // Only meaningful where narrow text is UTF-8. Under a code page every byte is its own character,
  // so none of these expectations hold.
  if (platform::WideToNarrow(u"\u00E4").size() != 2) GTEST_SKIP() << "a code page: a byte is a character";
  ExpectResults({
      {"return J(('😀b'):split(''))", "2[😀|b]"},
      {"return J(('a😀b'):split('😀')), J(('a😁b'):split('😀'))", "2[a|b], 1[a😁b]"},
      {"return J(('a😀b c'):tokenlist('😀 '))", "3[a|b|c]"},
      {"return J(('😀a b😀 c'):tokenlistex(' ', '😀', '😀'))", "2[a b|c]"},
      {"return ('b'):indexof('a😀b', true, '😀')", "2"},
      {"return ('a\\u{10C80}b'):splitfirst('\\x80')", "a\U00010C80b, "},
      {"return ('😀b'):delete(1), ('x😀y'):delete(2, 3), ('a😀b'):delete(-2)", "b, x, ab"},
      {"return ('abc'):translate('😀', 'b'), ('😀😁'):translate('ab', '😀😁')", "a😀c, ab"},
      {"return ('abc'):translate('', 'b', '😀'), ('😀a'):translate('', '', 'x')", "a😀c, xx"},
      {"return ('😀'):levenshtein('x'), ('a😀'):levenshtein('a')", "1, 1"},
      {"return ('😀'):comparewildcard('?'), ('😀'):comparewildcard('*?'), ('x😀'):comparewildcard('x?\\x3f')",
       "true, true, false"},
      {"return ('😁'):comparewildcard('[😀-😂]', true, true), ('😀'):comparewildcard('[~a]', true, true)",
       "true, true"},
      {"return ('a\\u{10C80}'):comparewildcard('*\\x80')", "false"},
      {"return ('a\\u{10C80}'):endswith('\\x80'), ('a\\u{10C80}'):deletelast('\\x80')", "false, a\U00010C80"},
      {"return ('nylon😀'):phonetic(), ('BXBXB😀'):metaphone()", "NEILON, BKSBKS"},
  });
}

// trim removes spaces and control characters, including \0 and \1. It keeps no-break spaces and
// bytes that are not UTF-8. append joins with the separator, and puts the addition first when the
// third argument is true. An empty side drops the separator unless the fourth argument is true.
TEST(StringFunctions, TrimAndAppend) {
  ExpectResults({
      {"return '[' .. (' \\t a b \\r\\n'):trim() .. ']'", "[a b]"},
      {"return '[' .. (' a '):trimleft() .. ']', '[' .. (' a '):trimright() .. ']'", "[a ], [ a]"},
      {"return '[' .. ('\\0 ä\\1'):trim() .. ']'", "[ä]"},
      {"return H(('\\xc2\\xa0x\\xc2\\xa0'):trim())", "c2a078c2a0"},
      {"return H((' \\xff\\xfe '):trim())", "fffe"},
      {"return H(('\\xed\\xa0\\x80'):trimright())", "eda080"},
      {"return ('a'):append('b', ', '), ('a'):append('b', ', ', true)", "a, b, b, a"},
      {"return (''):append('b', ','), ('a'):append('', ','), ('a'):append('', ',', false, true)", "b, a, a,"},
      {"return ('ä'):append('€', '|', true)", "€|ä"},
      {"return H(('\\xff'):append())", "ff"},
      {"return H(('\\xff'):append('\\xfe', '-'))", "ff2dfe"},
      {"return string.trim()", "error: snippet:1: bad argument #1 to 'trim' (string expected, got no value)"},
  });
}

// Checks that the standard upper function is still present beside the additions, and that an
// addition is reachable as a method of a string value.
TEST(StringFunctions, InstalledInStringTable) {
  BrixState lua;
  // The standard functions stay; the additions sit beside them.
  EXPECT_EQ(lua.Eval("return type(string.upper), type(string.tokenlistex), type(('x').trimright)"),
            "function, function, function");
}

}  // namespace
}  // namespace kx
