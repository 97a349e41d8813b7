// Narrow text on Windows: the ANSI code page.
#include "platform/narrow_text.h"

#include "platform/utf8.h"
#include "platform/win32/code_page.h"

namespace kx::platform {

// Every conversion here goes through CP_ACP, with UTF-16 between narrow text and UTF-8.
std::u16string NarrowToWide(std::string_view narrow) {
  std::u16string out;
  win32::AppendCodePageAsWide(CP_ACP, narrow, out);
  return out;
}

std::string WideToNarrow(std::u16string_view wide) {
  std::string out;
  win32::AppendWideAsCodePage(CP_ACP, wide, out);
  return out;
}

void AppendWideAsNarrow(std::u16string_view wide, std::string& out) { win32::AppendWideAsCodePage(CP_ACP, wide, out); }

std::string_view Utf8AsNarrow(std::string_view utf8, std::string& scratch) {
  // The append call adds to `scratch`, so it is emptied first. The view returned lives only as
  // long as `scratch` is left unchanged.
  scratch.clear();
  win32::AppendWideAsCodePage(CP_ACP, FromUtf8(utf8), scratch);
  return scratch;
}

std::string_view NarrowAsUtf8(std::string_view narrow, std::string& scratch) {
  std::u16string wide;
  win32::AppendCodePageAsWide(CP_ACP, narrow, wide);
  // Assigning replaces `scratch` whole, so no clearing is needed here.
  scratch = ToUtf8(wide);
  return scratch;
}

}  // namespace kx::platform
