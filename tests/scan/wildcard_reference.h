// A reference for CompareWildcard written straight from the comparison's rules: each star is
// tried at every later position (unbounded backtracking), so it serves small inputs only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/case_tables.h"

namespace kxtest::wildcard_reference {

using Text = std::u16string_view;

struct CharSet {
  size_t end;  // mask position after the closing "]"
  bool negated = false;
  std::vector<std::pair<char16_t, char16_t>> ranges;
  bool Contains(char16_t c) const {
    bool found = false;
    for (auto [lo, hi] : ranges) found = found || (lo <= c && c <= hi);
    return found != negated;
  }
};

// The set starting at m[i] == '['; none when it has no closing "]" (such a mask never
// matches). A "-" right before the closing "]" is a member.
inline std::optional<CharSet> ParseSet(Text m, size_t i) {
  CharSet set;
  size_t j = i + 1;
  if (j < m.size() && m[j] == u'~') {
    set.negated = true;
    ++j;
  }
  for (;;) {
    if (j >= m.size()) return std::nullopt;
    if (m[j] == u']') {
      set.end = j + 1;
      return set;
    }
    if (m[j] == u'\\' && ++j >= m.size()) return std::nullopt;
    const char16_t lo = m[j++];
    char16_t hi = lo;
    if (j + 1 < m.size() && m[j] == u'-' && m[j + 1] != u']') {
      ++j;
      if (m[j] == u'\\' && ++j >= m.size()) return std::nullopt;
      hi = m[j++];
    }
    set.ranges.emplace_back(lo, hi);
  }
}

// One complete comparison of t[ti..] against m[mi..], pending stars starting at 0. `simple`
// knows "*" and "?" alone; otherwise "+", sets and "\" escapes count too.
inline bool Match(Text t, size_t ti, Text m, size_t mi, bool simple) {
  int stars = 0;
  while (mi < m.size() && ti < t.size()) {
    const char16_t c = m[mi];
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
      const std::optional<CharSet> set = ParseSet(m, mi);
      if (!set) return false;
      if (stars == 0) {
        if (!set->Contains(t[ti])) return false;
        ++ti;
        mi = set->end;
        continue;
      }
      size_t p = ti;
      while (p < t.size() && !set->Contains(t[p])) ++p;
      for (; p < t.size(); ++p)
        if (Match(t, p, m, mi, simple)) return true;
      return false;
    } else {
      size_t next = mi + 1;
      char16_t literal = c;
      if (!simple && c == u'\\') {
        if (mi + 1 >= m.size()) return false;  // a dangling escape never matches
        literal = m[mi + 1];
        next = mi + 2;
      }
      if (stars == 0) {
        if (t[ti] != literal) return false;
        ++ti;
        mi = next;
        continue;
      }
      size_t p = ti;
      while (p < t.size() && t[p] != literal) ++p;
      for (; p < t.size(); ++p)
        if (Match(t, p, m, mi, simple)) return true;
      return false;
    }
  }
  if (stars > 0) ti = t.size();
  while (mi < m.size() && m[mi] == u'*') ++mi;
  return mi == m.size() && ti == t.size();
}

// The whole comparison; ignoring case is comparing the upper-cased texts exactly.
inline bool CompareWildcard(Text text, Text mask, bool ignoreCase, bool simple) {
  if (!ignoreCase) return Match(text, 0, mask, 0, simple);
  const std::u16string t = kx::UpperCase(text), m = kx::UpperCase(mask);
  return Match(t, 0, m, 0, simple);
}

}  // namespace kxtest::wildcard_reference
