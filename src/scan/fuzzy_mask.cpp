// Fuzzy mask items "(name)", "(name:x)": compiled once into the code of the name part
// (or the name part itself for distances), then tested per file name.
#include "scan/fuzzy_mask.h"

#include "scan/phonet.h"
#include "scan/phonetic.h"
#include "text/case_tables.h"
#include "text/path.h"
#include "text/string_utils.h"

namespace kx {
namespace {

using View = std::u16string_view;

constexpr int32_t kCologne = 1000000;
constexpr int32_t kMetaphone = 2000000;
constexpr int32_t kPhonet = 3000000;
constexpr int kMaxDistance = 20;

bool IsPrintableAscii(View s) {
  for (char16_t c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Extensions are compared ignoring case with the locale's collation. For printable ASCII
// that is plain case folding (no ignorable characters, no tailoring joins two such texts),
// which spares the collator for the usual ".txt" against ".doc".
bool SameExtension(View a, View b) {
  if (a == b) return true;
  if (IsPrintableAscii(a) && IsPrintableAscii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
  }
  return SameText(a, b);
}

// Optional sign and decimal digits, nothing else (no blanks, no hexadecimal forms).
bool ParseDistance(View s, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  if (i == s.size()) return false;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    v = v * 10 + (s[i] - u'0');
    if (v > kMaxDistance) return false;  // beyond the range anyway; also stops overflow
  }
  value = negative ? -int(v) : int(v);
  return true;
}

void CodeInto(int32_t method, View text, std::u16string& out) {
  switch (method) {
    case kCologne: ColognePhoneticTo(text, out); break;
    case kMetaphone: MetaphoneTo(text, out); break;
    default: PhonetTo(text, 0, true, out); break;
  }
}

}  // namespace

bool CompileFuzzyMask(std::u16string_view item, FuzzyMask& out) {
  if (item.empty() || item.back() != u')') return false;
  const std::u16string t = CopyRange(item, 2, -2);
  const int colon = FindString(u":", t, 1, false, true);

  int32_t kind = -kPhonet;
  View name = t;
  if (colon > 0) {
    // Only the last character chooses the method: "(abc:xc)" is a Cologne mask.
    switch (t.back()) {
      case u'c': kind = kCologne; break;
      case u'C': kind = -kCologne; break;
      case u'm': kind = kMetaphone; break;
      case u'M': kind = -kMetaphone; break;
      case u'p': kind = kPhonet; break;
      case u'P': kind = -kPhonet; break;
      default: {
        int distance = 0;
        if (!ParseDistance(View(t).substr(size_t(colon)), distance) || distance == 0) return false;
        kind = distance;
      }
    }
    name = View(t).substr(0, size_t(colon - 1));
  }

  FuzzyMask result;
  result.Kind = kind;
  if (kind >= -kMaxDistance && kind <= kMaxDistance) {
    result.Text.assign(name);
  } else if (kind > 0) {
    CodeInto(kind, name, result.Text);
  } else {
    CodeInto(-kind, WithoutExtension(name), result.Text);
    result.Text.append(ExtensionPart(name));
  }
  out = std::move(result);
  return true;
}

bool MatchFuzzyMask(std::u16string_view name, const FuzzyMask& mask) {
  thread_local std::u16string code;
  const int32_t k = mask.Kind;
  View x = mask.Text;

  if (k == kCologne || k == kMetaphone || k == kPhonet) {
    CodeInto(k, name, code);
    return code == x;
  }
  if (k >= 1 && k <= kMaxDistance) {
    // Normalising keeps lengths, so the length difference is a lower bound of the distance.
    const size_t diff = name.size() > x.size() ? name.size() - x.size() : x.size() - name.size();
    return diff <= size_t(k) && Levenshtein(name, x) <= k;
  }

  const bool distance = k >= -kMaxDistance && k <= -1;
  if (!distance && k != -kCologne && k != -kMetaphone && k != -kPhonet) return false;
  const View nameExt = ExtensionPart(name), maskExt = ExtensionPart(x);
  if (!SameExtension(nameExt, maskExt)) return false;
  name.remove_suffix(nameExt.size());
  x.remove_suffix(maskExt.size());
  if (distance) {
    const size_t diff = name.size() > x.size() ? name.size() - x.size() : x.size() - name.size();
    return diff <= size_t(-k) && Levenshtein(name, x) <= -k;
  }
  CodeInto(-k, name, code);
  return code == x;
}

}  // namespace kx
