// The fixed console texts: banner, help and the pause between help pages.
#pragma once

#include <string_view>

namespace kx {

// Writes one line (with the platform line break) to standard error.
void WriteErrLine(std::string_view text);
void Banner(bool withContact);
void HelpText(bool full);
void Pause();

}  // namespace kx
