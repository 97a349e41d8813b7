// Locale-aware text: case mapping, collation, and the OEM code page of text files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::platform {

// Whether a description file without byte-order mark is taken as UTF-8 when its bytes are
// valid UTF-8 (Linux, where editors write UTF-8); else it is read in the OEM code page, as the
// DOS tools that write such files do (Windows).
bool UnmarkedTextMayBeUtf8();
// OEM code page (850) bytes to wide text.
std::u16string OemToWide(std::string_view bytes);
void OemToWideInto(std::string_view bytes, std::u16string& out);

// Case mapping of a single UTF-16 code unit (surrogates map to themselves).
char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
// table[c] = UpperChar(c) for every code unit (65536 units), made once and kept for the run.
const char16_t* UpperTable();
// Locale-aware comparison: <0, 0, >0.
int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// A key of `text` such that two keys are equal exactly when CompareText(…, ignoreCase=true)
// finds the texts equal.
void CollationKey(std::u16string_view text, std::string& out);
// CompareText for UTF-8 texts (the program's entry lines).
int CompareUtf8Text(std::string_view a, std::string_view b, bool ignoreCase);
// Fills the rank of each ASCII character under the case-insensitive comparison, such that
// comparing two pure-ASCII texts rank by rank (skipping rank 0, an ignorable character)
// orders them as CompareText does. False when the locale's rules do not allow that
// (contractions or expansions among ASCII characters).
bool AsciiCollationRanks(unsigned char (&ranks)[128]);

// The decimal separator of the user's number format (read once; '.' for the C locale or
// when the locale's data cannot be had). The process locale is left as it is.
char16_t DecimalSeparator();

}  // namespace kx::platform
