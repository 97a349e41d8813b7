// Case mapping, collation and the OEM code page on Windows: the system's rules for the user's
// locale (CharUpperBuffW, CompareStringEx, LCMapStringEx), as the program's users know them
// from every other program there.
#include "platform/locale_text.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "platform/utf8.h"
#include "platform/win32/code_page.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// CompareStringEx of texts of any length (it takes at most INT_MAX units of each).
int Compare(std::u16string_view a, std::u16string_view b, DWORD flags) {
  if (a.empty()) a = u"";  // a view without storage has no pointer to give
  if (b.empty()) b = u"";
  int r = CompareStringEx(LOCALE_NAME_USER_DEFAULT, flags, win32::W(a), int(std::min<size_t>(a.size(), INT_MAX)),
                          win32::W(b), int(std::min<size_t>(b.size(), INT_MAX)), nullptr, nullptr, 0);
  return r == 0 ? Sign(a.compare(b)) : r - CSTR_EQUAL;  // 0: refused (bad flags); never for these
}

}  // namespace

// The system's OEM code page (850 on Western European systems).
std::u16string OemToWide(std::string_view bytes) {
  std::u16string out;
  OemToWideInto(bytes, out);
  return out;
}

void OemToWideInto(std::string_view bytes, std::u16string& out) {
  out.clear();
  win32::AppendCodePageAsWide(CP_OEMCP, bytes, out);
}

// One unit at a time, as the case table is indexed: a surrogate has no case of its own.
char16_t UpperChar(char16_t c) {
  if (IsSurrogate(c)) return c;
  wchar_t w = wchar_t(c);
  CharUpperBuffW(&w, 1);
  return char16_t(w);
}

char16_t LowerChar(char16_t c) {
  if (IsSurrogate(c)) return c;
  wchar_t w = wchar_t(c);
  CharLowerBuffW(&w, 1);
  return char16_t(w);
}

const char16_t* UpperTable() {
  static char16_t table[65536];
  static std::once_flag once;
  std::call_once(once, [] {
    char16_t v = 0;
    for (char16_t& t : table) t = v++;
    // One call for the units below the surrogates and one above: each unit maps by itself.
    CharUpperBuffW(reinterpret_cast<wchar_t*>(table), 0xD800);
    CharUpperBuffW(reinterpret_cast<wchar_t*>(table + 0xE000), 0x2000);
  });
  return table;
}

int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  return Compare(a, b, ignoreCase ? NORM_IGNORECASE : 0);
}

void CollationKey(std::u16string_view text, std::string& out) {
  // The empty text has a key too; the system takes no empty source, but an empty
  // terminated one.
  const wchar_t* src = text.empty() ? L"" : win32::W(text);
  const int len = text.empty() ? -1 : int(std::min<size_t>(text.size(), INT_MAX));
  const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  out.resize(std::max<size_t>(out.capacity(), 64));
  for (;;) {
    int n = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, src, len, reinterpret_cast<wchar_t*>(out.data()),
                          int(out.size()), nullptr, nullptr, 0);
    if (n > 0) {
      out.resize(size_t(n) - 1);  // without the closing zero
      return;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      out.clear();
      return;
    }
    n = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, src, len, nullptr, 0, nullptr, nullptr, 0);
    out.resize(n > int(out.size()) ? size_t(n) : out.size() * 2);
  }
}

// The program's own texts (entry lines) are UTF-8 (utf8.h).
int CompareUtf8Text(std::string_view a, std::string_view b, bool ignoreCase) {
  return CompareText(FromUtf8(a), FromUtf8(b), ignoreCase);
}

bool AsciiCollationRanks(unsigned char (&ranks)[128]) {
  // The ranks of the single characters, equal where the comparison finds them equal.
  char16_t order[128];
  for (int i = 0; i < 128; ++i) order[i] = char16_t(i);
  auto cmp = [](std::u16string_view a, std::u16string_view b) { return CompareText(a, b, true); };
  std::stable_sort(order, order + 128, [&](char16_t a, char16_t b) { return cmp({&a, 1}, {&b, 1}) < 0; });
  unsigned char rank = 0;
  for (int i = 0; i < 128; ++i) {
    char16_t c = order[i];
    if (cmp({&c, 1}, {}) == 0) {
      ranks[c] = 0;  // ignorable
      continue;
    }
    if (rank == 0 || cmp({&order[i - 1], 1}, {&c, 1}) != 0) ++rank;
    ranks[c] = rank;
  }
  // Per-character ranks hold only where no two characters sort as one (contractions such as
  // Czech "ch") and no character weighs only when all else is equal (the word sort's hyphen
  // and apostrophe). Both show in texts of two characters: in the order the ranks give them,
  // each must compare to the next as the ranks say.
  std::vector<std::u16string> texts;
  texts.reserve(128 * 129);
  for (int a = 0; a < 128; ++a) {
    texts.push_back(std::u16string(1, char16_t(a)));
    for (int b = 0; b < 128; ++b) texts.push_back({char16_t(a), char16_t(b)});
  }
  auto key = [&](const std::u16string& t) {
    std::u16string k;
    for (char16_t c : t)
      if (ranks[c]) k.push_back(char16_t(ranks[c]));
    return k;
  };
  std::vector<std::pair<std::u16string, const std::u16string*>> keyed;
  keyed.reserve(texts.size());
  for (const auto& t : texts) keyed.emplace_back(key(t), &t);
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 1; i < keyed.size(); ++i) {
    int byRanks = keyed[i - 1].first == keyed[i].first ? 0 : -1;
    if (Sign(cmp(*keyed[i - 1].second, *keyed[i].second)) != byRanks) return false;
  }
  return true;
}

char16_t DecimalSeparator() {
  static const char16_t sep = [] {
    wchar_t buf[8];
    return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 1 ? char16_t(buf[0]) : u'.';
  }();
  return sep;
}

bool UnmarkedTextMayBeUtf8() { return false; }

}  // namespace kx::platform
