/*
 * Binds the string extensions to Lua. Each function reads its arguments as narrow Lua strings,
 * then decodes them to UTF-16, or to code points through Chars. It runs a helper from the text and
 * scan libraries and pushes the answer as a string. ReturnResult hands back the caller's own bytes
 * whenever the result equals the decoded input. Template bodies such as DeleteAffix, HasAffix,
 * SplitOnce and TrimSides each serve two or three table entries. Every function reads all its
 * arguments before LuaClearStack empties the stack, and pushes its results only after that.
 */
#include "luaext/string_functions.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "scan/phonet.h"
#include "scan/phonetic.h"
#include "scan/wildcard.h"
#include "text/case_tables.h"
#include "text/code_points.h"
#include "text/string_utils.h"

// A character of these functions is a Unicode code point: positions, lengths, splitting into
// characters, character sets and distances never take a character beyond U+FFFF (two UTF-16
// units) apart. Where narrow text is a single-byte code page, a code point is a byte.
namespace kx {
namespace {

// Goes through UTF-16 to code points; most functions that count, compare or split characters use
// it.
std::u32string Chars(std::string_view s) { return CodePoints(platform::NarrowToWide(s)); }

// A result equal to the decoded argument is the argument itself: its bytes go back as they
// came, whatever the codec would make of them.
int ReturnResult(lua_State* L, const std::string& original, std::u16string_view decoded,
                 std::u16string_view result) {
  // The comparison is on decoded text, so a trim that removes nothing returns the argument's bytes
  // exactly, even bytes that are not valid UTF-8.
  return result == decoded ? LuaReturnString(L, std::string_view(original)) : LuaReturnString(L, result);
}

int ReturnResult(lua_State* L, const std::string& original, std::u32string_view decoded,
                 std::u32string_view result) {
  // The same rule for code-point results: only a changed result is encoded again.
  return result == decoded ? LuaReturnString(L, std::string_view(original))
                           : LuaReturnString(L, FromCodePoints(result));
}

int string_append(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string addition = LuaOptString(L, 2, "");
  const std::string separator = LuaOptString(L, 3, "");
  const bool prepend = LuaOptBoolean(L, 4, false);
  const bool keepEmpty = LuaOptBoolean(L, 5, false);
  LuaClearStack(L);
  const std::u16string w = platform::NarrowToWide(s);
  // Only the main text is compared for the unchanged case; addition and separator are decoded just
  // to build the new text.
  return ReturnResult(L, s, w, AppendString(w, platform::NarrowToWide(addition), platform::NarrowToWide(separator), prepend, keepEmpty));
}

int string_colognephonetic(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  LuaClearStack(L);
  return LuaReturnString(L, ColognePhonetic(platform::NarrowToWide(s)));
}

// Collation gives any sign and size; scripts get -1, 0 or 1.
int CompareArguments(lua_State* L) {
  const std::string a = LuaCheckString(L, 1);
  const std::string b = LuaOptString(L, 2, "");
  const bool ignoreCase = LuaOptBoolean(L, 3, true);
  LuaClearStack(L);
  // ignoreCase defaults to true, so compare and issame ignore case without a third argument; a
  // missing second string compares against "".
  const int c = ignoreCase ? CompareText(platform::NarrowToWide(a), platform::NarrowToWide(b)) : CompareStr(platform::NarrowToWide(a), platform::NarrowToWide(b));
  // Returns the sign instead of pushing it, so string_compare and string_issame share the argument
  // reading.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int string_compare(lua_State* L) {
  return LuaReturnInteger(L, CompareArguments(L));
}

int string_comparewildcard(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string mask = LuaOptString(L, 2, "");
  const bool ignoreCase = LuaOptBoolean(L, 3, true);
  const bool extended = LuaOptBoolean(L, 4, false);
  LuaClearStack(L);
  // extended is inverted before it is passed on; text and mask go in as code points.
  return LuaReturnBoolean(L, CompareWildcard(Chars(s), Chars(mask), ignoreCase, !extended));
}

// Positions are characters of the decoded text: counting bytes would cut UTF-8 characters
// apart, counting UTF-16 units the characters beyond U+FFFF.
int string_delete(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const int64_t first = luaL_optinteger(L, 2, 1);
  int64_t last = luaL_optinteger(L, 3, 0);
  LuaClearStack(L);
  // last defaults to first, so delete(s, 2) removes one character.
  if (last == 0) last = first;
  const std::u32string w = Chars(s);
  const int64_t length = static_cast<int64_t>(w.size());
  auto position = [length](int64_t v) -> int64_t {
    // Position 0 is read as 1; negative positions count from the end, -1 being the last character.
    if (v == 0) return 1;
    if (v > 0) return v;
    return std::max<int64_t>(length + v + 1, 1);  // length >= 0 > v: cannot overflow
  };
  // j is clamped to the length but i is not: for "héllo" (length 5), delete(s, -2, -1) gives i =
  // 4, j = 5 and "hél"; delete(s, 7) gives i = 7 > j = 5.
  const int64_t i = position(first), j = std::min(position(last), length);
  // An empty range returns the caller's bytes untouched.
  if (i > j) return LuaReturnString(L, std::string_view(s));
  std::u32string result = w;
  // i and j are 1-based and inclusive, so j - i + 1 characters go, starting at index i - 1.
  result.erase(size_t(i - 1), size_t(j - i + 1));
  return LuaReturnString(L, FromCodePoints(result));
}

// One body for deletefirst and deletelast; the affix defaults to "" and case is ignored unless the
// third argument is false.
template <std::u32string (*Op)(std::u32string_view, std::u32string_view, bool)>
int DeleteAffix(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string affix = LuaOptString(L, 2, "");
  const bool ignoreCase = LuaOptBoolean(L, 3, true);
  LuaClearStack(L);
  const std::u32string w = Chars(s);
  return ReturnResult(L, s, w, Op(w, Chars(affix), ignoreCase));
}

// One body for startswith and endswith, with the same defaults as DeleteAffix.
template <bool (*Op)(std::u32string_view, std::u32string_view, bool)>
int HasAffix(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string affix = LuaOptString(L, 2, "");
  const bool ignoreCase = LuaOptBoolean(L, 3, true);
  LuaClearStack(L);
  return LuaReturnBoolean(L, Op(Chars(s), Chars(affix), ignoreCase));
}

int string_indexof(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  int index;
  // A table argument is read as a string list and matched on UTF-16 text; a string argument is
  // split at separator ("|" by default), so "b" in "a|b|c" gives 2.
  if (lua_istable(L, 2)) {
    const TStringList list = LuaCheckStringList(L, 2);
    const bool ignoreCase = LuaOptBoolean(L, 3, true);
    LuaClearStack(L);
    index = IndexOfString(platform::NarrowToWide(s), list, ignoreCase);
  } else {
    const std::string listText = LuaCheckString(L, 2);
    const bool ignoreCase = LuaOptBoolean(L, 3, true);
    const std::string separator = LuaOptString(L, 4, "|");
    LuaClearStack(L);
    index = IndexOfString(Chars(s), Chars(listText), ignoreCase, Chars(separator));
  }
  // A negative index means no match and becomes nil; any other index is shifted to Lua's 1-based
  // counting.
  return index < 0 ? LuaReturnNil(L) : LuaReturnInteger(L, index + 1);
}

int string_issame(lua_State* L) {
  return LuaReturnBoolean(L, CompareArguments(L) == 0);
}

int string_levenshtein(lua_State* L) {
  const std::string a = LuaCheckString(L, 1);
  const std::string b = LuaCheckString(L, 2);
  LuaClearStack(L);
  return LuaReturnInteger(L, Levenshtein(Chars(a), Chars(b)));
}

int string_metaphone(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  LuaClearStack(L);
  return LuaReturnString(L, Metaphone(Chars(s)));
}

int string_normalize(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  LuaClearStack(L);
  // Decodes and maps through the wide table: a byte table over UTF-8 would split characters.
  const std::string result = NormalizeNarrowText(s);
  return LuaReturnString(L, std::string_view(result));
}

int string_phonetic(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const bool first = LuaOptBoolean(L, 2, true);
  LuaClearStack(L);
  return LuaReturnString(L, FromCodePoints(Phonet(Chars(s), 0, first)));
}

int string_split(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string separator = LuaOptString(L, 2, " ");
  LuaClearStack(L);
  const std::u32string w = Chars(s);
  // A non-empty separator splits with no merging or skipping; an empty one gives one string per
  // code point, so "héllo" yields five strings.
  if (!separator.empty()) return LuaReturnStringList(L, SplitString(w, Chars(separator), false, false, false));
  TStringList chars;
  for (char32_t c : w) chars.Add(FromCodePoints(std::u32string_view(&c, 1)));
  return LuaReturnStringList(L, chars);
}

template <bool FromEnd>
int SplitOnce(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string separator = LuaOptString(L, 2, " ");
  const bool ignoreCase = LuaOptBoolean(L, 3, true);
  const bool trimHead = LuaOptBoolean(L, 4, true);
  const bool trimTail = LuaOptBoolean(L, 5, true);
  LuaClearStack(L);
  // With an empty separator nothing is split, and the argument comes back as the single result
  // with its bytes unchanged.
  if (separator.empty()) return LuaReturnString(L, std::string_view(s));
  std::u32string head, tail;
  // FromEnd selects the first occurrence for splitfirst or the last for splitlast; both head and
  // tail are returned.
  SplitAtSeparator(Chars(s), Chars(separator), ignoreCase, FromEnd, trimHead, trimTail, head, tail);
  return LuaReturnStrings(L, FromCodePoints(head), FromCodePoints(tail));
}

int string_tokenlist(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string separator = LuaOptString(L, 2, " ");
  const bool merge = LuaOptBoolean(L, 3, false);
  const bool skipLeading = LuaOptBoolean(L, 4, false);
  const bool skipEmptyLast = LuaOptBoolean(L, 5, false);
  LuaClearStack(L);
  return LuaReturnStringList(L, SplitString(Chars(s), Chars(separator), merge, skipLeading, skipEmptyLast));
}

int string_tokenlistex(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string separator = LuaOptString(L, 2, " ");
  const std::string open = LuaOptString(L, 3, "\"");
  const std::string close = LuaOptString(L, 4, "\"");
  const bool merge = LuaOptBoolean(L, 5, false);
  const bool skipLeading = LuaOptBoolean(L, 6, false);
  const bool skipEmptyLast = LuaOptBoolean(L, 7, false);
  const bool keepQuotes = LuaOptBoolean(L, 8, false);
  LuaClearStack(L);
  return LuaReturnStringList(L, SplitString(Chars(s), Chars(separator), Chars(open), Chars(close), merge,
                                            skipLeading, skipEmptyLast, keepQuotes));
}

int string_translate(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  const std::string to = LuaCheckString(L, 2);
  const std::string from = LuaCheckString(L, 3);
  const std::string fillerText = LuaOptString(L, 4, "");
  const bool ignoreCase = LuaOptBoolean(L, 5, true);
  LuaClearStack(L);
  const std::u32string w = Chars(s);
  const std::u32string filler = Chars(fillerText);
  std::optional<char32_t> fillerChar;
  // Only the first code point of the filler is used; an empty filler passes no filler at all.
  if (!filler.empty()) fillerChar = filler[0];
  return ReturnResult(L, s, w, TranslateChars(w, Chars(to), Chars(from), fillerChar, ignoreCase));
}

template <bool Left, bool Right>
int TrimSides(lua_State* L) {
  const std::string s = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string w = platform::NarrowToWide(s);
  std::u16string_view v = w;
  if (Left)
    while (!v.empty() && v.front() <= 32) v.remove_prefix(1);
  if (Right)
    while (!v.empty() && v.back() <= 32) v.remove_suffix(1);
  return ReturnResult(L, s, w, v);
}

}  // namespace

// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kStringEntries[] = {
    {"append", string_append},
    {"colognephonetic", string_colognephonetic},
    {"compare", string_compare},
    {"comparewildcard", string_comparewildcard},
    {"delete", string_delete},
    {"deletefirst", DeleteAffix<DeletePrefix>},
    {"deletelast", DeleteAffix<DeleteSuffix>},
    {"endswith", HasAffix<HasSuffix>},
    {"indexof", string_indexof},
    {"issame", string_issame},
    {"levenshtein", string_levenshtein},
    {"metaphone", string_metaphone},
    {"normalize", string_normalize},
    {"phonetic", string_phonetic},
    {"split", string_split},
    {"splitfirst", SplitOnce<false>},
    {"splitlast", SplitOnce<true>},
    {"startswith", HasAffix<HasPrefix>},
    {"tokenlist", string_tokenlist},
    {"tokenlistex", string_tokenlistex},
    {"translate", string_translate},
    {"trim", TrimSides<true, true>},
    {"trimleft", TrimSides<true, false>},
    {"trimright", TrimSides<false, true>},
    {nullptr, nullptr},
};
const luaL_Reg* const kStringFunctions = kProtectedTable<kStringEntries>.data();

}  // namespace kx
