// The shared upper-case tables, built once (thread-safe) on first use from the platform's
// upper-casing of every code unit (platform::UpperTable); case mapping of whole texts;
// the locale-aware comparisons.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// 65536 entries, one per UTF-16 code unit.
const char16_t* WideUpperTable();
// 256 entries, one per byte of narrow text; ASCII letters only, since a byte of narrow text
// need not be a character of its own (UTF-8 on Linux). Narrow operations decode, map wide
// and encode again.
const unsigned char* NarrowUpperTable();

inline char16_t UpperUnit(char16_t c) { return WideUpperTable()[c]; }
// Upper/lower case of a whole text, code unit by code unit; in code points, those beyond
// U+FFFF (no entry in the tables) stay as they are.
std::u16string UpperCase(std::u16string_view text);
std::u16string LowerCase(std::u16string_view text);
std::u32string UpperCase(std::u32string_view text);
std::u32string LowerCase(std::u32string_view text);
void UpperCaseInPlace(std::u16string& text);
void UpperCaseInPlace(std::u32string& text);
// UTF-8 text upper-cased through the wide table (decode, map, encode).
std::string UpperCaseUtf8(std::string_view text);

// Locale-aware comparison (platform collation).
int CompareText(std::u16string_view a, std::u16string_view b);  // ignoring case
int CompareStr(std::u16string_view a, std::u16string_view b);   // respecting case
inline bool SameText(std::u16string_view a, std::u16string_view b) { return CompareText(a, b) == 0; }

// Per-character ranks of the ASCII characters under CompareText: two pure-ASCII texts
// compare as their rank sequences do (rank 0, an ignorable character, skipped). Null when
// the locale's rules forbid that (contractions or expansions among ASCII characters).
const unsigned char* AsciiRanks();

}  // namespace kx
