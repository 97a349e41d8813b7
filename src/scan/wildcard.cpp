// Wildcard comparison. Malformed extended masks never read outside the mask: a set
// without its closing "]" and a mask ending in a lone "\" never match; a "-" right
// before the closing "]" of a set is a plain member.
#include "scan/wildcard.h"

#include <string>

#include "text/case_tables.h"

namespace kx {
namespace {

using View = std::u16string_view;
constexpr size_t npos = View::npos;

// Position just after the set that opens at `open` (mask[open] == '['), npos if unclosed.
size_t SetEnd(View mask, size_t open) {
  for (size_t i = open + 1; i < mask.size(); ++i) {
    if (mask[i] == u'\\') {
      ++i;
    } else if (mask[i] == u']') {
      return i + 1;
    }
  }
  return npos;
}

bool InSet(View mask, size_t open, char16_t c) {
  size_t i = open + 1, m = mask.size();
  bool negate = false;
  if (i < m && mask[i] == u'~') {
    negate = true;
    ++i;
  }
  bool found = false;
  while (!found && i < m && mask[i] != u']') {
    if (mask[i] == u'\\' && ++i >= m) break;
    char16_t lo = mask[i];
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

bool Match(View text, View mask, bool simple) {
  size_t mi = 0, ti = 0, stars = 0;
  const size_t m = mask.size(), t = text.size();
  while (mi < m && ti < t) {
    char16_t c = mask[mi];
    if (c == u'*') {
      ++mi;
      ++stars;
    } else if (c == u'?') {
      ++mi;
      ++ti;
      if (stars > 0) --stars;
    } else if (!simple && c == u'+') {
      ++mi;
      ++ti;
      ++stars;
    } else if (!simple && c == u'[') {
      size_t end = SetEnd(mask, mi);
      if (end == npos) return false;
      if (stars == 0) {
        if (!InSet(mask, mi, text[ti])) return false;
        ++ti;
        mi = end;
      } else {
        for (size_t p = ti; p < t; ++p)
          if (InSet(mask, mi, text[p]) && Match(text.substr(p), mask.substr(mi), simple)) return true;
        return false;
      }
    } else {
      size_t from = mi;
      if (!simple && c == u'\\') {
        if (++mi >= m) return false;
        c = mask[mi];
      }
      if (stars == 0) {
        if (text[ti] != c) return false;
        ++ti;
        ++mi;
      } else {
        for (size_t p = ti; p < t; ++p)
          if (text[p] == c && Match(text.substr(p), mask.substr(from), simple)) return true;
        return false;
      }
    }
  }
  if (stars > 0) ti = t;
  while (mi < m && mask[mi] == u'*') ++mi;
  return mi == m && ti == t;
}

}  // namespace

bool CompareWildcard(std::u16string_view Text, std::u16string_view Mask, bool IgnoreCase, bool Simple) {
  if (!IgnoreCase) return Match(Text, Mask, Simple);
  std::u16string t = UpperCase(Text), m = UpperCase(Mask);
  return Match(t, m, Simple);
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
