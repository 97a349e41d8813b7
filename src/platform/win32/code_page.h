// Internal to the Windows platform: text in one of the system's code pages (ANSI, OEM), of
// any length (the system converts at most INT_MAX units in one call).
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/windows_api.h"

namespace kx::platform::win32 {

// Appends the wide form of `bytes` in code page `cp`.
void AppendCodePageAsWide(UINT cp, std::string_view bytes, std::u16string& out);
// Appends `wide` in code page `cp`; characters it lacks become its default character (never
// a "best fit" look-alike, which may even be a separator).
void AppendWideAsCodePage(UINT cp, std::u16string_view wide, std::string& out);

}  // namespace kx::platform::win32
