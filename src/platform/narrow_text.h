// Text in the system's narrow encoding (Lua strings, output files, standard output/error):
// the ANSI code page on Windows, UTF-8 with the lossless name escapes elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace kx::platform {

std::u16string NarrowToWide(std::string_view narrow);
std::string WideToNarrow(std::u16string_view wide);
void AppendWideAsNarrow(std::u16string_view wide, std::string& out);
// `wide` as narrow text in `out`; false when the narrow encoding lacks one of its characters
// (a file name that no narrow call can open: the converted name would name another file).
inline bool WideToNarrowExact(std::u16string_view wide, std::string& out) {
  out = WideToNarrow(wide);
  return NarrowToWide(out) == wide;
}
// The program's internal UTF-8 text in the narrow encoding: `utf8` itself where that is UTF-8,
// else converted into `scratch`. And the way back.
std::string_view Utf8AsNarrow(std::string_view utf8, std::string& scratch);
std::string_view NarrowAsUtf8(std::string_view narrow, std::string& scratch);

}  // namespace kx::platform
