// Sound codes and edit distance for fuzzy name matching: a shared normalisation (upper
// case, common Latin-1 accents folded), a Cologne code, a Metaphone code and the
// Levenshtein distance. All are pure functions of their arguments.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Upper case through the shared table, then À Á Â Ä → A, Ò Ó Ô Ö → O, Ù Ú Û Ü → U,
// È É Ê → E, Ì Í Î → I, ß → S. One character out per character in.
char16_t NormalizeChar(char16_t c);
std::u16string NormalizeText(std::u16string_view S);
// Narrow text (UTF-8 on Linux) is decoded, normalised as wide text and encoded again.
std::string NormalizeNarrowText(std::string_view S);

std::u16string ColognePhonetic(std::u16string_view S);
std::u16string Metaphone(std::u16string_view S);
int Levenshtein(std::u16string_view S1, std::u16string_view S2);
// The same on code points (the script string library): the Metaphone length limit and the
// edit distance count code points.
std::u16string Metaphone(std::u32string_view S);
int Levenshtein(std::u32string_view S1, std::u32string_view S2);

// The same codes written into a caller's buffer (cleared first), so that hot loops
// reuse its capacity instead of allocating per call. `out` must not overlap `S`.
void ColognePhoneticTo(std::u16string_view S, std::u16string& out);
void MetaphoneTo(std::u16string_view S, std::u16string& out);

}  // namespace kx
