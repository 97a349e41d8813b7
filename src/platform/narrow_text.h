// Text in the system's narrow encoding (Lua strings, output files, standard output/error):
// the ANSI code page on Windows, UTF-8 with the lossless name escapes elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace kx::platform {

std::u16string NarrowToWide(std::string_view narrow);
std::string WideToNarrow(std::u16string_view wide);
void AppendWideAsNarrow(std::u16string_view wide, std::string& out);

}  // namespace kx::platform
