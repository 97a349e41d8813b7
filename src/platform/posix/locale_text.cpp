// Case mapping, collation and code page 850 on POSIX systems.
//
// Case mapping and code page 850 come from tables generated at build time from ICU (both
// are locale-independent), so a run that does not sort never touches ICU. Collation loads
// the ICU libraries on first use; the program is not linked against them, which spares
// every start their relocation. Where they cannot be loaded, collation falls back to
// comparing upper-cased code units (text_fallback.h).
//
// The decimal separator comes from ICU's number symbols of the locale in LC_ALL, LC_NUMERIC or
// LANG; the process locale is never changed (setlocale would change every C conversion).
//
// The collation locale is taken from LC_ALL, LC_COLLATE or LANG; the C and POSIX locales
// (and no setting at all) use German rules, the language of the program's users. ICU's own
// fallback for them ("en_US_POSIX") orders upper case before all lower case, which is not
// the case-insensitive order a file list wants.
#include <dlfcn.h>
#include <unicode/ucol.h>
#include <unicode/unum.h>
#include <unicode/uset.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "platform/locale_text.h"
#include "platform/posix/text_fallback.h"
#include "platform/utf8.h"

namespace kx::platform {
namespace {

struct CaseRun {
  uint16_t start, count, stride, delta;
};
#include "text_tables.inc"

template <size_t N>
char16_t MapUnit(const CaseRun (&runs)[N], char16_t c) {
  // The last run starting at or before c.
  const CaseRun* r = std::upper_bound(runs, runs + N, c, [](char16_t v, const CaseRun& x) { return v < x.start; });
  if (r == runs) return c;
  --r;
  unsigned off = unsigned(c) - r->start;
  if (off % r->stride != 0 || off / r->stride >= r->count) return c;
  return char16_t(c + r->delta);
}

// The locale named by the first set variable, without its codeset and modifier; empty for
// the C and POSIX locales and when none is set.
std::string LocaleFromEnvironment(std::initializer_list<const char*> vars) {
  for (const char* var : vars) {
    const char* v = std::getenv(var);
    if (v && *v) {
      std::string s(v);
      if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return "";
      return s.substr(0, s.find_first_of(".@"));
    }
  }
  return "";
}

std::string CollationLocale() {
  std::string loc = LocaleFromEnvironment({"LC_ALL", "LC_COLLATE", "LANG"});
  return loc.empty() ? "de" : loc;
}

// ICU renames its entry points after its version (ucol_open -> ucol_open_72, see
// unicode/urename.h); naming the macro's expansion keeps this right for any version.
#define KX_ICU_NAME_(f) #f
#define KX_ICU_NAME(f) KX_ICU_NAME_(f)

// The ICU functions collation and the number symbols need, and the two collators.
struct Icu {
  decltype(&ucol_open) open;
  decltype(&ucol_clone) clone;
  decltype(&ucol_setStrength) setStrength;
  decltype(&ucol_strcoll) strcoll;
  decltype(&ucol_strcollUTF8) strcollUTF8;
  decltype(&ucol_getSortKey) getSortKey;
  decltype(&ucol_getTailoredSet) getTailoredSet;
  decltype(&uset_getItemCount) setItemCount;
  decltype(&uset_getItem) setItem;
  decltype(&uset_close) setClose;
  decltype(&unum_open) numOpen;
  decltype(&unum_getSymbol) numGetSymbol;
  decltype(&unum_close) numClose;
  UCollator* ignoreCase;
  UCollator* respectCase;
};

template <class F>
bool Bind(void* lib, F& f, const char* name) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

bool LoadIcu(Icu& icu) {
  // The libraries stay loaded for the rest of the run.
  void* uc = dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
  void* i18n = uc ? dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!i18n) return false;
  if (!(Bind(i18n, icu.open, KX_ICU_NAME(ucol_open)) && Bind(i18n, icu.clone, KX_ICU_NAME(ucol_clone)) &&
        Bind(i18n, icu.setStrength, KX_ICU_NAME(ucol_setStrength)) &&
        Bind(i18n, icu.strcoll, KX_ICU_NAME(ucol_strcoll)) &&
        Bind(i18n, icu.strcollUTF8, KX_ICU_NAME(ucol_strcollUTF8)) &&
        Bind(i18n, icu.getSortKey, KX_ICU_NAME(ucol_getSortKey)) &&
        Bind(i18n, icu.getTailoredSet, KX_ICU_NAME(ucol_getTailoredSet)) &&
        Bind(uc, icu.setItemCount, KX_ICU_NAME(uset_getItemCount)) &&
        Bind(uc, icu.setItem, KX_ICU_NAME(uset_getItem)) && Bind(uc, icu.setClose, KX_ICU_NAME(uset_close)) &&
        Bind(i18n, icu.numOpen, KX_ICU_NAME(unum_open)) && Bind(i18n, icu.numGetSymbol, KX_ICU_NAME(unum_getSymbol)) &&
        Bind(i18n, icu.numClose, KX_ICU_NAME(unum_close))))
    return false;
  std::string loc = CollationLocale();
  UErrorCode err = U_ZERO_ERROR;
  icu.ignoreCase = icu.open(loc.c_str(), &err);
  if (U_FAILURE(err)) {
    err = U_ZERO_ERROR;
    icu.ignoreCase = icu.open("", &err);
  }
  if (U_FAILURE(err)) return false;  // no collation data
  icu.setStrength(icu.ignoreCase, UCOL_SECONDARY);
  icu.respectCase = icu.clone(icu.ignoreCase, &err);
  if (U_FAILURE(err)) return false;
  icu.setStrength(icu.respectCase, UCOL_TERTIARY);
  return true;
}

// Null when ICU cannot be loaded: collation then takes the fallback.
const Icu* GetIcu() {
  static Icu icu;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] { loaded = LoadIcu(icu); });
  return loaded ? &icu : nullptr;
}

int Sign(int v) { return (v > 0) - (v < 0); }

char16_t ReadDecimalSeparator() {
  std::string loc = LocaleFromEnvironment({"LC_ALL", "LC_NUMERIC", "LANG"});
  const Icu* icu = loc.empty() ? nullptr : GetIcu();
  if (!icu) return u'.';
  UErrorCode err = U_ZERO_ERROR;
  UNumberFormat* fmt = icu->numOpen(UNUM_DECIMAL, nullptr, 0, loc.c_str(), nullptr, &err);
  if (U_FAILURE(err)) return u'.';
  UChar sym[8];
  int32_t n = icu->numGetSymbol(fmt, UNUM_DECIMAL_SEPARATOR_SYMBOL, sym, 8, &err);
  icu->numClose(fmt);
  return U_SUCCESS(err) && n >= 1 ? char16_t(sym[0]) : u'.';
}

}  // namespace

char16_t UpperChar(char16_t c) { return MapUnit(kUpperRuns, c); }

char16_t LowerChar(char16_t c) { return MapUnit(kLowerRuns, c); }

namespace {

struct UnitTable {
  char16_t units[65536];
};

// Built by the compiler: read-only data that is paged in only where a lookup touches it,
// instead of 128 KB written at every start.
constexpr UnitTable MakeUpperTable() {
  UnitTable t{};
  for (uint32_t c = 0; c < 65536; ++c) t.units[c] = char16_t(c);
  for (const CaseRun& r : kUpperRuns)
    for (uint32_t k = 0, c = r.start; k < r.count; ++k, c += r.stride) t.units[c] = char16_t(c + r.delta);
  return t;
}

constexpr UnitTable kUpperTable = MakeUpperTable();

}  // namespace

const char16_t* UpperTable() { return kUpperTable.units; }

namespace fallback {

int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperChar(a[i]), y = UpperChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return ignoreCase ? 0 : Sign(a.compare(b));
}

void CollationKey(std::u16string_view text, std::string& out) {
  out.resize(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = UpperChar(text[i]);
    out[2 * i] = char(u >> 8);
    out[2 * i + 1] = char(u & 0xFF);
  }
}

}  // namespace fallback

int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  const Icu* icu = GetIcu();
  if (!icu) return fallback::CompareText(a, b, ignoreCase);
  UCollationResult r = icu->strcoll(ignoreCase ? icu->ignoreCase : icu->respectCase,
                                    reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                    reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void CollationKey(std::u16string_view text, std::string& out) {
  const Icu* icu = GetIcu();
  if (!icu) return fallback::CollationKey(text, out);
  out.resize(std::max<size_t>(out.capacity(), 64));
  for (;;) {
    int32_t n = icu->getSortKey(icu->ignoreCase, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()),
                                reinterpret_cast<uint8_t*>(out.data()), int32_t(out.size()));
    if (n <= int32_t(out.size())) {
      out.resize(n > 0 ? size_t(n) - 1 : 0);  // without the closing zero
      return;
    }
    out.resize(size_t(n));
  }
}

int CompareUtf8Text(std::string_view a, std::string_view b, bool ignoreCase) {
  const Icu* icu = GetIcu();
  if (!icu) return fallback::CompareText(FromUtf8(a), FromUtf8(b), ignoreCase);
  UErrorCode err = U_ZERO_ERROR;
  UCollationResult r = icu->strcollUTF8(ignoreCase ? icu->ignoreCase : icu->respectCase, a.data(), int32_t(a.size()),
                                        b.data(), int32_t(b.size()), &err);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool AsciiCollationRanks(unsigned char (&ranks)[128]) {
  const Icu* icu = GetIcu();
  if (!icu) return false;  // the fallback's per-unit order needs no ranks
  UCollator* col = icu->ignoreCase;
  // The root order has no contraction or expansion among ASCII characters; a tailoring
  // may add them ("ch", "aa" in some languages). Any tailored element that holds an ASCII
  // character rules the per-character comparison out. (Asking the collator for all its
  // contractions and expansions instead costs ~20 ms at every start that sorts.)
  UErrorCode err = U_ZERO_ERROR;
  USet* tailored = icu->getTailoredSet(col, &err);
  bool usable = U_SUCCESS(err);
  UChar buf[32];
  for (int32_t i = 0, n = usable ? icu->setItemCount(tailored) : 0; usable && i < n; ++i) {
    UChar32 start, end;
    UErrorCode e = U_ZERO_ERROR;
    int32_t len = icu->setItem(tailored, i, &start, &end, buf, 32, &e);
    if (len == 0) {
      if (start < 128) usable = false;
      continue;
    }
    for (int32_t k = 0; k < len && k < 32; ++k)
      if (buf[k] < 128) usable = false;
  }
  if (tailored) icu->setClose(tailored);
  if (!usable) return false;
  // Order the characters, giving equal ranks to those that compare equal.
  UChar order[128];
  for (int i = 0; i < 128; ++i) order[i] = UChar(i);
  std::stable_sort(order, order + 128, [&](UChar a, UChar b) { return icu->strcoll(col, &a, 1, &b, 1) == UCOL_LESS; });
  unsigned char rank = 0;
  for (int i = 0; i < 128; ++i) {
    UChar c = order[i];
    if (icu->strcoll(col, &c, 1, nullptr, 0) == UCOL_EQUAL) {
      ranks[c] = 0;  // ignorable
      continue;
    }
    if (rank == 0 || icu->strcoll(col, &order[i - 1], 1, &c, 1) != UCOL_EQUAL) ++rank;
    ranks[c] = rank;
  }
  return true;
}

char16_t DecimalSeparator() {
  static const char16_t sep = ReadDecimalSeparator();
  return sep;
}

// Code page 850 through the generated table of its upper half.
std::u16string OemToWide(std::string_view bytes) {
  std::u16string out;
  OemToWideInto(bytes, out);
  return out;
}

void OemToWideInto(std::string_view bytes, std::u16string& out) {
  out.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out[i] = b < 0x80 ? char16_t(b) : kOem850High[b - 0x80];
  }
}

bool UnmarkedTextMayBeUtf8() { return true; }

}  // namespace kx::platform
