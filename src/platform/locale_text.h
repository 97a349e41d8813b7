// Locale-aware text: case mapping, collation, and the OEM code page of text files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::platform {

// OEM code page (850) bytes to wide text.
std::u16string OemToWide(std::string_view bytes);
void OemToWideInto(std::string_view bytes, std::u16string& out);

// Locale-aware case mapping of a single UTF-16 code unit (used to build the case tables).
char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
// Locale-aware comparison: <0, 0, >0.
int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// A key of `text` such that two keys are equal exactly when CompareText(…, ignoreCase=true)
// finds the texts equal.
void CollationKey(std::u16string_view text, std::string& out);
// CompareText for narrow texts.
int CompareNarrowText(std::string_view a, std::string_view b, bool ignoreCase);
// Fills the rank of each ASCII character under the case-insensitive comparison, such that
// comparing two pure-ASCII texts rank by rank (skipping rank 0, an ignorable character)
// orders them as CompareText does. False when the locale's rules do not allow that
// (contractions or expansions among ASCII characters).
bool AsciiCollationRanks(unsigned char (&ranks)[128]);

}  // namespace kx::platform
