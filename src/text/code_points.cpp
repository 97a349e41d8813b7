/*
 * Converts between UTF-16 units and code points so that a round trip gives back the same units.
 */
#include "text/code_points.h"

namespace kx {

std::u32string CodePoints(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a surrogate without its partner
      // is pushed as its own value.
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void AppendCodePoint(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(char16_t(c));
  } else {
    c -= 0x10000;
    out.push_back(char16_t(0xD800 + (c >> 10)));
    out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
  }
}

std::u16string FromCodePoints(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendCodePoint(c, out);
  return out;
}

}  // namespace kx
