// UTF-8 ↔ UTF-16, the one codec of the program (no system calls). Narrow text is UTF-8
// on every platform; file names that are not valid UTF-8 keep their bytes as the lone
// surrogates U+DC80..U+DCFF, so every file can be named by the text the program shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::platform {

std::u16string Widen(std::string_view narrow);
// Replaces the content of `out` by the wide form of `narrow` (reuses its storage).
void WidenInto(std::string_view narrow, std::u16string& out);
// UTF-8 text that is not a name (file contents): invalid bytes become U+FFFD.
std::u16string WidenText(std::string_view utf8);
void WidenTextInto(std::string_view utf8, std::u16string& out);
// `utf8` decoded into `out` when it is well-formed; false (and `out` unspecified) otherwise.
bool WidenValid(std::string_view utf8, std::u16string& out);
// Lone surrogates other than the escapes become U+FFFD: never CESU bytes.
std::string Narrow(std::u16string_view wide);
// Appends the narrow form of `wide` to `out` (no allocation when capacity suffices).
void AppendNarrow(std::u16string_view wide, std::string& out);
// One character of UTF-8 text at byte `at`: its length in bytes and code point; an
// invalid byte is a character of one byte (valid false, code point = the byte).
struct Utf8Char {
  size_t bytes;
  uint32_t codePoint;
  bool valid;
};
Utf8Char NextUtf8Char(std::string_view text, size_t at);
// Length of UTF-8 text in UTF-16 code units as Widen decodes it (the unit of all widths).
size_t Utf16Length(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace kx::platform
