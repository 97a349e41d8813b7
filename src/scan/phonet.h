// The phonet rule engine with its German rule table: a text is coded by applying the
// first matching rule at each position. Two variants: the first rules keep more
// distinctions, the second rules merge more sounds.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Codes Text (upper-cased first). MaxLen <= 0 means the length of Text.
std::u16string Phonet(std::u16string_view Text, int MaxLen, bool First);
// The same into a caller's buffer (cleared first), for hot loops.
void PhonetTo(std::u16string_view Text, int MaxLen, bool First, std::u16string& out);
// The same on code points (the script string library): a character beyond U+FFFF is copied
// whole and counts once against the length.
std::u32string Phonet(std::u32string_view Text, int MaxLen, bool First);

}  // namespace kx
