// Locale-aware case mapping and collation through ICU.
//
// The collation locale is taken from LC_ALL, LC_COLLATE or LANG; the C and POSIX locales
// (and no setting at all) use German rules, the language of the program's users. ICU's own
// fallback for them ("en_US_POSIX") orders upper case before all lower case, which is not
// the case-insensitive order a file list wants.
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/locale_text.h"

namespace kx::platform {
namespace {

std::string CollationLocale() {
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      std::string s(v);
      if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return "de";
      return s.substr(0, s.find_first_of(".@"));
    }
  }
  return "de";
}

struct Collators {
  UCollator* ignoreCase = nullptr;
  UCollator* respectCase = nullptr;
};

const Collators& GetCollators() {
  static Collators c;
  static std::once_flag once;
  std::call_once(once, [] {
    std::string loc = CollationLocale();
    UErrorCode err = U_ZERO_ERROR;
    c.ignoreCase = ucol_open(loc.c_str(), &err);
    if (U_FAILURE(err)) {
      err = U_ZERO_ERROR;
      c.ignoreCase = ucol_open("", &err);
    }
    ucol_setStrength(c.ignoreCase, UCOL_SECONDARY);
    err = U_ZERO_ERROR;
    c.respectCase = ucol_clone(c.ignoreCase, &err);
    ucol_setStrength(c.respectCase, UCOL_TERTIARY);
  });
  return c;
}

}  // namespace

char16_t UpperChar(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 u = u_toupper(c);
  return u > 0xFFFF ? c : char16_t(u);
}

char16_t LowerChar(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 u = u_tolower(c);
  return u > 0xFFFF ? c : char16_t(u);
}

int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  const Collators& c = GetCollators();
  UCollationResult r = ucol_strcoll(ignoreCase ? c.ignoreCase : c.respectCase,
                                    reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                    reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void CollationKey(std::u16string_view text, std::string& out) {
  const Collators& c = GetCollators();
  out.resize(std::max<size_t>(out.capacity(), 64));
  for (;;) {
    int32_t n = ucol_getSortKey(c.ignoreCase, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()),
                                reinterpret_cast<uint8_t*>(out.data()), int32_t(out.size()));
    if (n <= int32_t(out.size())) {
      out.resize(n > 0 ? size_t(n) - 1 : 0);  // without the closing zero
      return;
    }
    out.resize(size_t(n));
  }
}

int CompareNarrowText(std::string_view a, std::string_view b, bool ignoreCase) {
  const Collators& c = GetCollators();
  UErrorCode err = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(ignoreCase ? c.ignoreCase : c.respectCase, a.data(), int32_t(a.size()),
                                        b.data(), int32_t(b.size()), &err);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool AsciiCollationRanks(unsigned char (&ranks)[128]) {
  UCollator* col = GetCollators().ignoreCase;
  // The root order has no contraction or expansion among ASCII characters; a tailoring
  // may add them ("ch", "aa" in some languages). Any tailored element that holds an ASCII
  // character rules the per-character comparison out. (Asking the collator for all its
  // contractions and expansions instead costs ~20 ms at every start that sorts.)
  UErrorCode err = U_ZERO_ERROR;
  USet* tailored = ucol_getTailoredSet(col, &err);
  bool usable = U_SUCCESS(err);
  UChar buf[32];
  for (int32_t i = 0, n = usable ? uset_getItemCount(tailored) : 0; usable && i < n; ++i) {
    UChar32 start, end;
    UErrorCode e = U_ZERO_ERROR;
    int32_t len = uset_getItem(tailored, i, &start, &end, buf, 32, &e);
    if (len == 0) {
      if (start < 128) usable = false;
      continue;
    }
    for (int32_t k = 0; k < len && k < 32; ++k)
      if (buf[k] < 128) usable = false;
  }
  if (tailored) uset_close(tailored);
  if (!usable) return false;
  // Order the characters, giving equal ranks to those that compare equal.
  UChar order[128];
  for (int i = 0; i < 128; ++i) order[i] = UChar(i);
  std::stable_sort(order, order + 128, [&](UChar a, UChar b) { return ucol_strcoll(col, &a, 1, &b, 1) == UCOL_LESS; });
  unsigned char rank = 0;
  for (int i = 0; i < 128; ++i) {
    UChar c = order[i];
    if (ucol_strcoll(col, &c, 1, nullptr, 0) == UCOL_EQUAL) {
      ranks[c] = 0;  // ignorable
      continue;
    }
    if (rank == 0 || ucol_strcoll(col, &order[i - 1], 1, &c, 1) != UCOL_EQUAL) ++rank;
    ranks[c] = rank;
  }
  return true;
}

// OEM code page 850 through ICU's converter, as one table built on first use.
std::u16string OemToWide(std::string_view bytes) {
  std::u16string out;
  OemToWideInto(bytes, out);
  return out;
}

void OemToWideInto(std::string_view bytes, std::u16string& out) {
  static std::once_flag once;
  static char16_t table[256];
  std::call_once(once, [] {
    for (int i = 0; i < 256; ++i) table[i] = char16_t(i);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("ibm-850", &err);
    if (U_FAILURE(err)) return;
    for (int i = 0x80; i < 256; ++i) {
      char b = char(i);
      UChar u[4];
      UErrorCode e = U_ZERO_ERROR;
      int32_t len = ucnv_toUChars(cnv, u, 4, &b, 1, &e);
      if (U_SUCCESS(e) && len == 1) table[i] = u[0];
    }
    ucnv_close(cnv);
  });
  out.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = table[static_cast<unsigned char>(bytes[i])];
}

}  // namespace kx::platform
