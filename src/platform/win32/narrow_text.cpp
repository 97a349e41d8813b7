// Narrow text on Windows: the ANSI code page.
#include "platform/narrow_text.h"

#include "platform/win32/code_page.h"

namespace kx::platform {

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

}  // namespace kx::platform
