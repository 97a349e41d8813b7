// Masks: CompareWildcard in both syntaxes against a reference matcher written straight from
// the comparison's rules (small inputs, so its unbounded tries stay cheap), the case-folding
// form against the folded texts, and mask lists with regular-expression and fuzzy items.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/utf8.h"
#include "scan/mask_list.h"
#include "scan/wildcard.h"
#include "text/case_tables.h"

namespace {

using Text = std::u16string;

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
std::optional<CharSet> ParseSet(const Text& m, size_t i) {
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

// One complete comparison of t[ti..] against m[mi..], pending stars starting at 0.
bool Reference(const Text& t, size_t ti, const Text& m, size_t mi, bool simple) {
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
        if (Reference(t, p, m, mi, simple)) return true;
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
        if (Reference(t, p, m, mi, simple)) return true;
      return false;
    }
  }
  if (stars > 0) ti = t.size();
  while (mi < m.size() && m[mi] == u'*') ++mi;
  return mi == m.size() && ti == t.size();
}

// Characters that matter to masks come up often; 0xF0 and above take the next two bytes as
// any code unit (surrogates included).
Text Decode(kxfuzz::Reader& in, size_t max) {
  static const char16_t kAlphabet[] = u"*?+[]~-\\aAbBzZ09.\u00E4\u00C4\u00DF\u0130 ";
  constexpr size_t kLetters = sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1;
  Text out;
  size_t n = in.Byte() % (max + 1);
  while (n-- > 0 && !in.Empty()) {
    const uint8_t b = in.Byte();
    if (b >= 0xF0) {
      out += char16_t(in.Byte() << 8 | in.Byte());
    } else {
      out += kAlphabet[b % kLetters];
    }
  }
  return out;
}

std::string Show(const Text& t) { return kx::platform::ToUtf8(t); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Reader in(data, size);
  const uint8_t mode = in.Byte();
  if (mode & 0x80) {
    // A mask list with wildcards, {regular expressions} and (fuzzy) items, tested against a
    // few names: any list compiles or is refused, any name gets an answer.
    const std::string list = in.Bytes(200);
    const bool regex = mode & 1, phonetic = mode & 2;
    auto masks = kx::MaskList::Compile(kx::platform::FromUtf8(list), regex, phonetic);
    while (!in.Empty()) {
      const std::string name = in.Bytes(64);
      if (masks) masks->Matches(kx::platform::FromUtf8(name));
    }
    return 0;
  }
  const bool simple = mode & 1;
  const Text text = Decode(in, 12);
  const Text mask = Decode(in, 10);
  const bool got = kx::CompareWildcard(text, mask, false, simple);
  if (got != Reference(text, 0, mask, 0, simple))
    kxfuzz::Fail(simple ? "simple wildcard differs from the reference:" : "extended wildcard differs from the reference:",
                 "text \"" + Show(text) + "\" mask \"" + Show(mask) + "\" gave " + (got ? "true" : "false"));
  // Case folding is upper-casing both sides, then comparing exactly.
  const bool folded = kx::CompareWildcard(text, mask, true, simple);
  if (folded != kx::CompareWildcard(kx::UpperCase(text), kx::UpperCase(mask), false, simple))
    kxfuzz::Fail("folded comparison differs from comparing the upper-cased texts:",
                 "text \"" + Show(text) + "\" mask \"" + Show(mask) + "\"");
  return 0;
}
