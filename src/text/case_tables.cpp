// The upper-case tables, case mapping of whole texts and the locale-aware comparisons.
#include "text/case_tables.h"

#include <mutex>

#include "platform/locale_text.h"
#include "platform/utf8.h"

namespace kx {

// Entries are indexed by a whole char16_t, so callers such as UpperUnit rely on the platform table
// holding all 65536 code units.
const char16_t* WideUpperTable() { return platform::UpperTable(); }

const unsigned char* NarrowUpperTable() {
  static unsigned char table[256];
  static std::once_flag once;
  // std::call_once fills the static table exactly once, even under concurrent first calls; bytes
  // from 0x80 up map to themselves, so UTF-8 sequences pass unchanged, while 'a' (97) becomes 'A'
  // (65).
  std::call_once(once, [] {
    // ASCII only: a byte of narrow text need not be a character of its own (see the header).
    for (int c = 0; c < 256; ++c) table[c] = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : static_cast<unsigned char>(c);
  });
  return table;
}

void UpperCaseInPlace(std::u16string& text) {
  const char16_t* t = WideUpperTable();
  for (char16_t& c : text) c = t[c];
}

std::u16string UpperCase(std::u16string_view text) {
  std::u16string s(text);
  UpperCaseInPlace(s);
  return s;
}

std::u16string LowerCase(std::u16string_view text) {
  std::u16string s(text);
  for (char16_t& c : s) c = platform::LowerChar(c);
  return s;
}

void UpperCaseInPlace(std::u32string& text) {
  const char16_t* t = WideUpperTable();
  // Code points from U+10000 up would index past the 65536-entry table, so they are left as they
  // are.
  for (char32_t& c : text)
    if (c < 0x10000) c = t[c];
}

std::u32string UpperCase(std::u32string_view text) {
  std::u32string s(text);
  UpperCaseInPlace(s);
  return s;
}

std::u32string LowerCase(std::u32string_view text) {
  std::u32string s(text);
  for (char32_t& c : s)
    if (c < 0x10000) c = platform::LowerChar(char16_t(c));
  return s;
}

std::string UpperCaseUtf8(std::string_view text) {
  return platform::ToUtf8(UpperCase(platform::FromUtf8(text)));
}

int CompareText(std::u16string_view a, std::u16string_view b) { return platform::CompareText(a, b, true); }

const unsigned char* AsciiRanks() {
  struct Ranks {
    bool usable = false;
    unsigned char rank[128] = {};
  };
  // The platform is asked for the ranks once, on the first call; the zero-filled array is handed
  // out only when the platform reports it usable.
  static const Ranks r = [] {
    Ranks x;
    x.usable = platform::AsciiCollationRanks(x.rank);
    return x;
  }();
  return r.usable ? r.rank : nullptr;
}

int CompareStr(std::u16string_view a, std::u16string_view b) { return platform::CompareText(a, b, false); }

}  // namespace kx
