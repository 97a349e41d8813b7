// The process environment and known folders.
#pragma once

#include <optional>
#include <string>

namespace kx::platform {

std::optional<std::u16string> GetEnv(const char* name);
std::u16string HomeDirectory();
// Folder of an XDG user directory key such as "DESKTOP", "MUSIC"; empty when unknown.
std::u16string XdgUserDir(const char* key);
std::u16string ExecutablePath();

}  // namespace kx::platform
