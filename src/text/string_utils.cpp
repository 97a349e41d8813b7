/*
 * Implements the splitting, searching, affix, translating, trimming and integer-parsing functions
 * declared in string_utils.h, each written once as a template over the character type and reached
 * through thin public overloads for UTF-16 units and code points. Character comparisons take one
 * of two routes: SameAs hands whole stretches to the collator, while UnitsMatch compares unit by
 * unit through the shared upper-case table. Several functions build on others: SplitAtSeparator
 * uses FindString and Trim, DeletePrefix and DeleteSuffix use the affix tests, and IndexOfString
 * uses SplitString and SameAs. Every SplitString item comes back as UTF-16, converted through
 * Utf16.
 */
#include "text/string_utils.h"

#include <algorithm>
#include <cstdint>

#include "text/case_tables.h"
#include "text/code_points.h"

namespace kx {
namespace {

// Every character operation below is written once for both kinds of text: UTF-16 units
// (the lister's) and code points (the script string library's, see code_points.h).
template <class C>
using View = std::basic_string_view<C>;
template <class C>
using Str = std::basic_string<C>;

// npos is size_t(-1) for every basic_string_view, so this one constant serves both the char16_t
// and the char32_t views.
constexpr size_t kNone = std::u16string_view::npos;

template <class C>
bool Contains(View<C> set, C c) { return set.find(c) != kNone; }

// These let SplitStringOf emit UTF-16 items for either width: a UTF-16 item is moved out as it is,
// and a code-point item is converted.
std::u16string Utf16(std::u16string&& text) { return std::move(text); }
std::u16string Utf16(const std::u32string& text) { return FromCodePoints(text); }

// Locale-aware equality; identical code units are equal under any collation, so they
// skip the collator.
bool SameAs(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  if (a == b) return true;
  return (ignoreCase ? CompareText(a, b) : CompareStr(a, b)) == 0;
}

// Equal code points are equal outright; otherwise both sides are converted to UTF-16 for the
// collator.
bool SameAs(std::u32string_view a, std::u32string_view b, bool ignoreCase) {
  return a == b || SameAs(FromCodePoints(a), FromCodePoints(b), ignoreCase);
}

// Upper case through the shared table; code points beyond it have no case mapping.
inline char16_t Upper(const char16_t* table, char16_t c) { return table[c]; }
inline char32_t Upper(const char16_t* table, char32_t c) { return c < 0x10000 ? table[c] : c; }

// Precondition: `at` must have at least sub.size() readable units, which FindStringOf's bounds
// check guarantees. Units are compared position by position, so a case-insensitive match always
// has the same length as sub.
template <class C>
bool UnitsMatch(View<C> sub, const C* at, bool ignoreCase) {
  if (!ignoreCase) return std::equal(sub.begin(), sub.end(), at);
  const char16_t* upper = WideUpperTable();
  for (size_t k = 0; k < sub.size(); ++k)
    if (Upper(upper, sub[k]) != Upper(upper, at[k])) return false;
  return true;
}

// Walks Text once, tracking quote depth, and builds each item in `item` with its 1-based start.
// Example: Text "\"a,b\",c", Delimiters ",", quotes "\"" and "\"", KeepQuotes false gives ("a,b",
// 2) and ("c", 7). The quote marks are dropped, so the first item starts at the 'a'.
template <class C>
TStringList SplitStringOf(View<C> Text, View<C> Delimiters, View<C> QuoteOpen, View<C> QuoteClose,
                          bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast,
                          bool KeepQuotes) {
  TStringList list;
  Str<C> item;
  intptr_t itemStart = 0;
  bool prevDelim = false;  // only whether there was one matters
  int depth = 0;
  size_t q = kNone;  // index of the mark that opened the current quote

  // The start is taken from the first character appended, so dropped quote marks and skipped
  // delimiters do not count toward it.
  auto append = [&](C ch, size_t pos) {
    if (item.empty()) itemStart = static_cast<intptr_t>(pos);
    item.push_back(ch);
  };
  auto emit = [&] {
    // An empty item is reported at position 0.
    const intptr_t start = item.empty() ? 0 : itemStart;
    list.Add(Utf16(std::move(item)), start);
    item.clear();
    itemStart = 0;
  };

  // i is 1-based so it can be stored directly as an item start.
  for (size_t i = 1; i <= Text.size(); ++i) {
    const C ch = Text[i - 1];
    // Closing is tested before opening, so a mark that is its own partner (the same character in
    // QuoteOpen and QuoteClose) always closes inside a quote; only differing pairs nest.
    bool opening = false, closing = false;
    // An opening mark without a closing partner (QuoteClose shorter than QuoteOpen) never
    // closes: the rest of the text stays quoted.
    if (depth > 0 && q < QuoteClose.size() && ch == QuoteClose[q]) {
      if (--depth == 0) {
        q = kNone;
        closing = true;
      }
    } else if (size_t e = QuoteOpen.find(ch); e != kNone && (depth == 0 || e == q)) {
      if (depth == 0) opening = true;
      q = e;
      ++depth;  // the same mark nests; other marks inside a quote are ordinary
    }

    // A quote mark that is also a delimiter still splits. An opening one ends the current item and
    // starts the next; a closing one ends the current item and is kept on it when KeepQuotes is
    // set.
    if (Contains(Delimiters, ch)) {
      if (depth == 0 || opening) {
        // Only position 1 counts as leading. With MergeDelimiters the delimiters that follow are
        // also swallowed; without it, the next one emits an empty item.
        if (i == 1 && SkipLeadingDelimiter) {
          prevDelim = true;
        } else if (MergeDelimiters && prevDelim) {
          // Each delimiter right after another emits nothing. Example: "a,,b" gives "a","b" here,
          // but "a","","b" without merging.
          if (opening && KeepQuotes) append(ch, i);
        } else {
          if (closing && KeepQuotes) append(ch, i);
          emit();
          if (opening && KeepQuotes) append(ch, i);
          prevDelim = true;
        }
      } else {
        // Inside a quote a delimiter is ordinary text.
        append(ch, i);
        prevDelim = false;
      }
    } else {
      // Quote marks are kept only with KeepQuotes; every other character is appended.
      if (KeepQuotes || !(opening || closing)) append(ch, i);
      prevDelim = false;
    }
  }
  // The last item is emitted even when empty unless SkipEmptyLast is set, so "a," gives "a","" and
  // an empty Text gives one empty item at position 0.
  if (!(item.empty() && SkipEmptyLast)) emit();
  return list;
}

template <class C>
int FindStringOf(View<C> SubText, View<C> Text, int Offset, bool IgnoreCase, bool FromEnd) {
  const int64_t n = static_cast<int64_t>(Text.size());
  const int64_t m = static_cast<int64_t>(SubText.size());
  // The arithmetic is 64-bit, so Offset + m cannot overflow. Empty SubText, Offset below 1, or a
  // first candidate that would not fit all give 0, in either direction.
  if (m == 0 || Offset < 1 || Offset + m - 1 > n) return 0;
  if (!FromEnd) {
    // Example: SubText "bc" in "abcabc" from Offset 1 gives 2. With FromEnd, Offset 1 starts at p
    // = 5 and gives 5, and Offset 2 starts at p = 4 and gives 2.
    for (int64_t p = Offset; p + m - 1 <= n; ++p)
      if (UnitsMatch(SubText, Text.data() + p - 1, IgnoreCase)) return static_cast<int>(p);
  } else {
    // Offset counts from the end: the match must end at or before n - Offset + 1.
    for (int64_t p = n - Offset + 1 - m + 1; p >= 1; --p)
      if (UnitsMatch(SubText, Text.data() + p - 1, IgnoreCase)) return static_cast<int>(p);
  }
  return 0;
}

template <class C>
Str<C> TrimOf(View<C> Text) {
  // Every character with a code up to 32 counts as blank, control characters included. An
  // all-blank text comes back empty.
  size_t b = 0, e = Text.size();
  while (b < e && Text[b] <= 32) ++b;
  while (e > b && Text[e - 1] <= 32) --e;
  return Str<C>(Text.substr(b, e - b));
}

template <class C>
bool SplitAtSeparatorOf(View<C> Text, View<C> Separator, bool IgnoreCase, bool FromEnd,
                        bool TrimHead, bool TrimTail, Str<C>& First, Str<C>& Rest) {
  // With Offset 1 this is the first occurrence, or the last one with FromEnd. An empty Separator
  // is never found.
  const int p = FindStringOf(Separator, Text, 1, IgnoreCase, FromEnd);
  if (p == 0) {
    // Not found: the whole text goes to First (trimmed only with TrimHead), Rest is cleared, and
    // the result is false.
    First = TrimHead ? TrimOf(Text) : Str<C>(Text);
    Rest.clear();
    return false;
  }
  // Example: "key = value" with "=" gives p = 5, head "key " and tail " value", which trim to
  // "key" and "value".
  View<C> head = Text.substr(0, size_t(p - 1));
  View<C> tail = Text.substr(size_t(p - 1) + Separator.size());
  First = TrimHead ? TrimOf(head) : Str<C>(head);
  Rest = TrimTail ? TrimOf(tail) : Str<C>(tail);
  return true;
}

template <class C>
bool HasPrefixOf(View<C> Text, View<C> Affix, bool IgnoreCase) {
  if (Affix.size() > Text.size()) return false;
  // An empty Affix is a prefix of any text. The compared slice has exactly Affix's length, so the
  // collator sees two stretches of equal size.
  return Affix.empty() || SameAs(Text.substr(0, Affix.size()), Affix, IgnoreCase);
}

template <class C>
bool HasSuffixOf(View<C> Text, View<C> Affix, bool IgnoreCase) {
  // Here an empty Affix, or one longer than Text, gives false.
  if (Affix.empty() || Affix.size() > Text.size()) return false;
  return SameAs(Text.substr(Text.size() - Affix.size()), Affix, IgnoreCase);
}

template <class C>
Str<C> DeletePrefixOf(View<C> Text, View<C> Affix, bool IgnoreCase) {
  // An empty Affix leaves Text unchanged.
  if (!Affix.empty() && HasPrefixOf(Text, Affix, IgnoreCase)) return Str<C>(Text.substr(Affix.size()));
  return Str<C>(Text);
}

template <class C>
Str<C> DeleteSuffixOf(View<C> Text, View<C> Affix, bool IgnoreCase) {
  if (HasSuffixOf(Text, Affix, IgnoreCase)) return Str<C>(Text.substr(0, Text.size() - Affix.size()));
  return Str<C>(Text);
}

template <class C>
Str<C> TranslateCharsOf(View<C> Text, View<C> ToChars, View<C> FromChars, std::optional<C> Filler,
                         bool IgnoreCase) {
  if (Text.empty()) return {};
  // With no FromChars, each character becomes Filler; without a Filler the whole text goes through
  // UpperCase.
  if (FromChars.empty()) return Filler ? Str<C>(Text.size(), *Filler) : UpperCase(Text);

  // Case mapping is per character, so lowering the whole text up front gives the same
  // lookup keys as lowering each character as it is met.
  Str<C> from, keys;
  View<C> fromView = FromChars, keyView = Text;
  if (IgnoreCase) {
    from = LowerCase(FromChars);
    keys = LowerCase(Text);
    fromView = from;
    keyView = keys;
  }
  Str<C> result;
  result.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    // find returns the first index, so when FromChars repeats a character its first partner in
    // ToChars wins. An unmatched character is copied from the original Text, not the lowered keys.
    // Example: "a-b" with FromChars "-" and ToChars "_" gives "a_b"; with ToChars empty and no
    // Filler it gives "ab".
    const size_t c = fromView.find(keyView[i]);
    if (c == kNone)
      result.push_back(Text[i]);
    else if (c < ToChars.size())
      result.push_back(ToChars[c]);
    else if (Filler)
      result.push_back(*Filler);
    // else: no partner and no filler, the character is dropped
  }
  return result;
}

}  // namespace

TStringList SplitString(std::u16string_view Text, std::u16string_view Delimiters,
                        std::u16string_view QuoteOpen, std::u16string_view QuoteClose,
                        bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast,
                        bool KeepQuotes) {
  return SplitStringOf(Text, Delimiters, QuoteOpen, QuoteClose, MergeDelimiters,
                       SkipLeadingDelimiter, SkipEmptyLast, KeepQuotes);
}

TStringList SplitString(std::u32string_view Text, std::u32string_view Delimiters,
                        std::u32string_view QuoteOpen, std::u32string_view QuoteClose,
                        bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast,
                        bool KeepQuotes) {
  return SplitStringOf(Text, Delimiters, QuoteOpen, QuoteClose, MergeDelimiters,
                       SkipLeadingDelimiter, SkipEmptyLast, KeepQuotes);
}

TStringList SplitString(std::u16string_view Text, std::u16string_view Delimiters,
                        bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast) {
  // These overloads pass empty quote sets, so no character opens a quote, and KeepQuotes is false.
  return SplitStringOf<char16_t>(Text, Delimiters, {}, {}, MergeDelimiters, SkipLeadingDelimiter,
                                 SkipEmptyLast, false);
}

TStringList SplitString(std::u32string_view Text, std::u32string_view Delimiters,
                        bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast) {
  return SplitStringOf<char32_t>(Text, Delimiters, {}, {}, MergeDelimiters, SkipLeadingDelimiter,
                                 SkipEmptyLast, false);
}

std::u16string JoinStrings(const TStringList& List, std::u16string_view Separator,
                           std::u16string_view Quote) {
  std::u16string result;
  for (const std::u16string& item : List) {
    // Same as AppendString(result, item, Separator, false, true), without the copies.
    if (!result.empty()) result.append(Separator);
    // Every item, an empty one included, is wrapped in Quote on both sides.
    result.append(Quote).append(item).append(Quote);
  }
  return result;
}

std::u16string AppendString(std::u16string_view Text, std::u16string_view Addition,
                            std::u16string_view Separator, bool Prepend, bool KeepEmpty) {
  // An empty Text yields Addition alone, with no separator, whatever KeepEmpty is.
  if (Text.empty()) return std::u16string(Addition);
  // With KeepEmpty, an empty Addition still adds the separator: ("a", "", ",", false, true) gives
  // "a,".
  if (Addition.empty() && !KeepEmpty) return std::u16string(Text);
  std::u16string result;
  result.reserve(Text.size() + Separator.size() + Addition.size());
  if (Prepend)
    result.append(Addition).append(Separator).append(Text);
  else
    result.append(Text).append(Separator).append(Addition);
  return result;
}

int FindString(std::u16string_view SubText, std::u16string_view Text, int Offset,
               bool IgnoreCase, bool FromEnd) {
  return FindStringOf(SubText, Text, Offset, IgnoreCase, FromEnd);
}

bool SplitAtSeparator(std::u16string_view Text, std::u16string_view Separator, bool IgnoreCase,
                      bool FromEnd, bool TrimHead, bool TrimTail, std::u16string& First,
                      std::u16string& Rest) {
  return SplitAtSeparatorOf(Text, Separator, IgnoreCase, FromEnd, TrimHead, TrimTail, First, Rest);
}

bool SplitAtSeparator(std::u32string_view Text, std::u32string_view Separator, bool IgnoreCase,
                      bool FromEnd, bool TrimHead, bool TrimTail, std::u32string& First,
                      std::u32string& Rest) {
  return SplitAtSeparatorOf(Text, Separator, IgnoreCase, FromEnd, TrimHead, TrimTail, First, Rest);
}

std::u16string CopyRange(std::u16string_view Text, int FromPos, int ToPos) {
  if (Text.empty()) return {};
  const int64_t n = static_cast<int64_t>(Text.size());
  // Negative positions count from the end, -1 being the last unit. The arithmetic is 64-bit to
  // avoid overflow.
  int64_t from = FromPos < 0 ? n + 1 + FromPos : FromPos;
  int64_t to = ToPos < 0 ? n + 1 + ToPos : ToPos;
  from = std::clamp<int64_t>(from, 1, n);
  to = std::clamp<int64_t>(to, 1, n);
  // Both ends are clamped to 1..n and swapped when reversed, so a non-empty Text never yields an
  // empty result. Example: n = 5, FromPos -2 and ToPos 0 become 4 and 1, then 1..4.
  if (to < from) std::swap(from, to);
  return std::u16string(Text.substr(size_t(from - 1), size_t(to - from + 1)));
}

std::u16string LastChar(std::u16string_view Text) {
  // One code unit: a text ending in a surrogate pair gives only its low half.
  return Text.empty() ? std::u16string() : std::u16string(1, Text.back());
}

bool HasPrefix(std::u16string_view Text, std::u16string_view Affix, bool IgnoreCase) {
  return HasPrefixOf(Text, Affix, IgnoreCase);
}
bool HasPrefix(std::u32string_view Text, std::u32string_view Affix, bool IgnoreCase) {
  return HasPrefixOf(Text, Affix, IgnoreCase);
}
bool HasSuffix(std::u16string_view Text, std::u16string_view Affix, bool IgnoreCase) {
  return HasSuffixOf(Text, Affix, IgnoreCase);
}
bool HasSuffix(std::u32string_view Text, std::u32string_view Affix, bool IgnoreCase) {
  return HasSuffixOf(Text, Affix, IgnoreCase);
}
std::u16string DeletePrefix(std::u16string_view Text, std::u16string_view Affix, bool IgnoreCase) {
  return DeletePrefixOf(Text, Affix, IgnoreCase);
}
std::u32string DeletePrefix(std::u32string_view Text, std::u32string_view Affix, bool IgnoreCase) {
  return DeletePrefixOf(Text, Affix, IgnoreCase);
}
std::u16string DeleteSuffix(std::u16string_view Text, std::u16string_view Affix, bool IgnoreCase) {
  return DeleteSuffixOf(Text, Affix, IgnoreCase);
}
std::u32string DeleteSuffix(std::u32string_view Text, std::u32string_view Affix, bool IgnoreCase) {
  return DeleteSuffixOf(Text, Affix, IgnoreCase);
}

int IndexOfString(std::u16string_view Text, const TStringList& List, bool IgnoreCase) {
  // A linear scan with the collator's equality; when entries repeat, the first index wins.
  for (size_t i = 0; i < List.Count(); ++i)
    if (SameAs(List[i], Text, IgnoreCase)) return static_cast<int>(i);
  return -1;
}

int IndexOfString(std::u16string_view Text, std::u16string_view ListText, bool IgnoreCase,
                  std::u16string_view Separator) {
  // Splitting without merging or skipping keeps empty entries in place, so indices match ListText:
  // "a" in ",a" is 1, and an empty ListText holds one empty entry.
  return IndexOfString(Text, SplitString(ListText, Separator, false, false, false), IgnoreCase);
}

int IndexOfString(std::u32string_view Text, std::u32string_view ListText, bool IgnoreCase,
                  std::u32string_view Separator) {
  // The code-point list comes back as UTF-16 items, so Text is converted to match them.
  return IndexOfString(FromCodePoints(Text), SplitString(ListText, Separator, false, false, false),
                       IgnoreCase);
}

std::u16string TranslateChars(std::u16string_view Text, std::u16string_view ToChars,
                              std::u16string_view FromChars, std::optional<char16_t> Filler,
                              bool IgnoreCase) {
  return TranslateCharsOf(Text, ToChars, FromChars, Filler, IgnoreCase);
}

std::u32string TranslateChars(std::u32string_view Text, std::u32string_view ToChars,
                              std::u32string_view FromChars, std::optional<char32_t> Filler,
                              bool IgnoreCase) {
  return TranslateCharsOf(Text, ToChars, FromChars, Filler, IgnoreCase);
}

std::u16string Trim(std::u16string_view Text) { return TrimOf(Text); }

std::optional<int32_t> ParseInteger(std::u16string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  // The sign comes before any hex prefix, so "-$10" gives -16.
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  int base = 10;
  // "0x" needs a following unit to be a prefix, so a lone "0" parses as decimal zero.
  if (i < t.size() && t[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after blanks, sign or prefix ("", "-", "$", "0x") is no number. Any later
  // non-digit, a trailing blank included, also fails.
  if (i >= t.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    char16_t c = t[i];
    int d = c >= u'0' && c <= u'9' ? c - u'0'
            : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
            : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
    if (d < 0) return std::nullopt;
    v = v * base + d;
    // The limit INT32_MAX + 1 lets the magnitude of INT32_MIN through and keeps v far below int64
    // overflow. Hex digits form a magnitude, not a bit pattern, so "$FFFFFFFF" fails, and
    // "2147483648" passes this check but fails the range check after the sign.
    if (v > int64_t(INT32_MAX) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return int32_t(v);
}

}  // namespace kx
