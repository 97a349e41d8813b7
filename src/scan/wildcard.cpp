// Wildcard comparison. Malformed extended masks never read outside the mask: a set
// without its closing "]" and a mask ending in a lone "\" never match; a "-" right
// before the closing "]" of a set is a plain member.
#include "scan/wildcard.h"

#include <string>

#include "text/case_tables.h"

namespace kx {
namespace {

// The comparison is written once for UTF-16 units (file names) and code points (the script
// string library).
template <class C>
using View = std::basic_string_view<C>;
constexpr size_t npos = std::u16string_view::npos;

// Position just after the set that opens at `open` (mask[open] == '['), npos if unclosed.
template <class C>
size_t SetEnd(View<C> mask, size_t open) {
  for (size_t i = open + 1; i < mask.size(); ++i) {
    if (mask[i] == u'\\') {
      ++i;
    } else if (mask[i] == u']') {
      return i + 1;
    }
  }
  return npos;
}

template <class C>
bool InSet(View<C> mask, size_t open, C c) {
  size_t i = open + 1, m = mask.size();
  bool negate = false;
  if (i < m && mask[i] == u'~') {
    negate = true;
    ++i;
  }
  bool found = false;
  while (!found && i < m && mask[i] != u']') {
    if (mask[i] == u'\\' && ++i >= m) break;
    C lo = mask[i];
    if (i + 1 < m && mask[i + 1] == u'-') {
      size_t j = i + 2;
      if (j < m && mask[j] == u']') {  // "a-]": both plain members, then the set closes
        found = c == lo || c == u'-';
        break;
      }
      if (j < m && mask[j] == u'\\') ++j;
      if (j >= m) break;
      found = lo <= c && c <= mask[j];
      i = j + 1;
    } else {
      found = c == lo;
      ++i;
    }
  }
  return found != negate;
}

// Iterative, no recursion: time O(text × mask) at worst, constant extra memory.
//
// Between two single-character tokens (a literal, an escape or a set) lies a run of "*", "?"
// and "+". Each "?" and "+" of a run takes one character; "*" and "+" add a pending star and
// "?" cancels one. The pending count depends on the mask alone, since every single-character
// token leaves it at zero. A run therefore means: take its "?"/"+" characters, then, if a star
// is still pending, any number of characters (a gap) before the next token. That is the plain
// glob "???*" form, so greedy matching with a retry only at the latest gap is exact: widening
// an earlier gap can never help once a later gap has been reached.
template <class C>
bool Match(View<C> text, View<C> mask, bool simple) {
  const size_t m = mask.size(), t = text.size();
  size_t ti = 0, mi = 0;
  size_t gapMi = npos, gapTi = 0;  // latest gap: the token it precedes, the text position tried
  size_t gapNext = 0;              // mask position after that token
  bool gapLiteral = false;         // the token is one known character: retries skip ahead by find
  C gapChar = 0;
  for (;;) {
    if (mi < m) {
      C c = mask[mi];
      if (c == u'*' || c == u'?' || (!simple && c == u'+')) {
        size_t need = 0, stars = 0;
        for (; mi < m; ++mi) {
          c = mask[mi];
          if (c == u'*') {
            ++stars;
          } else if (c == u'?') {
            ++need;
            if (stars > 0) --stars;
          } else if (!simple && c == u'+') {
            ++need;
            ++stars;
          } else {
            break;
          }
        }
        if (t - ti < need) return false;  // a wider earlier gap leaves even less text
        ti += need;
        if (stars > 0) {
          if (mi == m) return true;
          gapMi = mi;
          gapTi = ti;
          gapLiteral = simple || c != u'[';
          gapChar = c;
          gapNext = mi + 1;
          if (!simple && c == u'\\') {
            gapLiteral = gapNext < m;
            if (gapLiteral) gapChar = mask[gapNext++];
          }
          if (gapLiteral) {  // place the token at its first occurrence right away
            gapTi = text.find(gapChar, ti);
            if (gapTi == npos) return false;
            ti = gapTi + 1;
            mi = gapNext;
          }
        }
        continue;
      }
      if (ti == t) return false;  // a token is left but no text
      size_t next;
      bool hit;
      if (!simple && c == u'[') {
        next = SetEnd(mask, mi);
        if (next == npos) return false;  // malformed tokens lie on every path: no match at all
        hit = InSet(mask, mi, text[ti]);
      } else {
        next = mi + 1;
        if (!simple && c == u'\\') {
          if (next == m) return false;
          c = mask[next++];
        }
        hit = text[ti] == c;
      }
      if (hit) {
        ++ti;
        mi = next;
        continue;
      }
    } else if (ti == t) {
      return true;
    }
    // Widen the latest gap by one character (a known character: up to its next occurrence).
    if (gapMi == npos) return false;
    if (gapLiteral) {
      gapTi = text.find(gapChar, gapTi + 1);
      if (gapTi == npos) return false;
      ti = gapTi + 1;
      mi = gapNext;
    } else {
      ti = ++gapTi;
      if (ti == t) return false;  // the set after the gap needs a character
      mi = gapMi;
    }
  }
}

template <class C>
bool CompareWildcardOf(View<C> Text, View<C> Mask, bool IgnoreCase, bool Simple) {
  if (!IgnoreCase) return Match(Text, Mask, Simple);
  const std::basic_string<C> t = UpperCase(Text), m = UpperCase(Mask);
  return Match<C>(t, m, Simple);
}

}  // namespace

bool CompareWildcard(std::u16string_view Text, std::u16string_view Mask, bool IgnoreCase, bool Simple) {
  return CompareWildcardOf(Text, Mask, IgnoreCase, Simple);
}

bool CompareWildcard(std::u32string_view Text, std::u32string_view Mask, bool IgnoreCase, bool Simple) {
  return CompareWildcardOf(Text, Mask, IgnoreCase, Simple);
}

bool MatchFileNameWildcard(std::u16string_view name, std::u16string_view mask) {
  if (!mask.empty() && mask.back() == u'.' && name.find(u'.') == std::u16string_view::npos) {
    std::u16string withDot(name);
    withDot += u'.';
    return CompareWildcard(withDot, mask, true, false);
  }
  return CompareWildcard(name, mask, true, false);
}

}  // namespace kx
