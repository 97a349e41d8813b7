// The text of a text file: a byte-order mark decides (UTF-8, UTF-16 LE/BE); without one,
// well-formed UTF-8 is UTF-8 and anything else the OEM code page (850 on Linux). Invalid
// bytes and lone surrogates become U+FFFD: the lossless escape belongs to file names.
#pragma once

#include <string>
#include <string_view>

namespace kx {

std::u16string DecodeTextFile(std::string_view bytes);

// The first `max` code units of `text`, one fewer when the cut would split a surrogate pair.
std::u16string_view CutUnits(std::u16string_view text, size_t max);

}  // namespace kx
