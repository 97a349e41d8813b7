// Text as Unicode code points: the characters of the script string library. A UTF-16
// surrogate pair is one code point; every other unit stands for itself, the lone surrogates
// that keep undecodable bytes of a name included, so the way back gives the same units.
#pragma once

#include <string>
#include <string_view>

namespace kx {

std::u32string CodePoints(std::u16string_view text);
std::u16string FromCodePoints(std::u32string_view text);
void AppendCodePoint(char32_t c, std::u16string& out);

}  // namespace kx
