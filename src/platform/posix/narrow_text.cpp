// Narrow text on POSIX systems: UTF-8, through the program's one codec.
#include "platform/narrow_text.h"

#include "platform/utf8.h"

namespace kx::platform {

std::u16string NarrowToWide(std::string_view narrow) { return FromUtf8(narrow); }

std::string WideToNarrow(std::u16string_view wide) { return ToUtf8(wide); }

void AppendWideAsNarrow(std::u16string_view wide, std::string& out) { AppendUtf8(wide, out); }

std::string_view Utf8AsNarrow(std::string_view utf8, std::string&) { return utf8; }

std::string_view NarrowAsUtf8(std::string_view narrow, std::string&) { return narrow; }

}  // namespace kx::platform
