// UTF-8 ↔ UTF-16, the one codec of the program (no system calls): the program's own text
// (entry lines, lists) is UTF-8 on every system, and so is narrow text on Linux (the system's
// narrow encoding, which on Windows is the ANSI code page, is reached through narrow_text.h
// alone). File names that are not valid UTF-8 keep their bytes as the lone surrogates
// U+DC80..U+DCFF, so every file can be named by the text the program shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::platform {

std::u16string FromUtf8(std::string_view utf8);
// Replaces the content of `out` by the wide form of `utf8` (reuses its storage).
void FromUtf8Into(std::string_view utf8, std::u16string& out);
// UTF-8 text that is not a name (file contents): invalid bytes become U+FFFD.
std::u16string FromUtf8Text(std::string_view utf8);
void FromUtf8TextInto(std::string_view utf8, std::u16string& out);
// `utf8` decoded into `out` when it is well-formed; false (and `out` unspecified) otherwise.
bool FromValidUtf8(std::string_view utf8, std::u16string& out);
// Lone surrogates other than the escapes become U+FFFD: never CESU bytes.
std::string ToUtf8(std::u16string_view wide);
// Appends the UTF-8 form of `wide` to `out` (no allocation when capacity suffices).
void AppendUtf8(std::u16string_view wide, std::string& out);
// One character of UTF-8 text at byte `at`: its length in bytes and code point; an
// invalid byte is a character of one byte (valid false, code point = the byte).
struct Utf8Char {
  size_t bytes;
  uint32_t codePoint;
  bool valid;
};
Utf8Char NextUtf8Char(std::string_view text, size_t at);
// Length of UTF-8 text in UTF-16 code units as FromUtf8 decodes it (the unit of all widths).
size_t Utf16Length(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace kx::platform
