// Internal to the Windows platform: paths of any length. The plain form of a path takes at
// most MAX_PATH units (a folder to be created 248); a longer one is made absolute and given
// the "\\?\" prefix, which the system takes up to 32767 units and passes on unchanged.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace kx::platform::win32 {

// GetFullPathNameW of any length; empty on failure (LastError tells why).
std::wstring FullPathOf(const std::wstring& path);
// `path` as the system calls take it: unchanged when short, absolute with the prefix when long.
std::wstring SysPath(std::u16string_view path);
// The absolute path in the prefixed form whatever its length, so that a name appended to it
// reaches the entry a listing gave exactly (the plain form would drop a trailing dot or blank).
std::error_code PrefixedFullPath(std::u16string_view path, std::wstring& out);
// The absolute form of `path`, with the prefix only when it is long.
std::error_code AbsoluteSysPath(std::u16string_view path, std::wstring& out);
// True for a path in the system's device namespace ("\\.\nul", "\\.\pipe\x").
bool IsDevicePath(std::wstring_view path);
// `name` below the folder `dir` (a system path).
std::wstring Below(const std::wstring& dir, std::u16string_view name);

}  // namespace kx::platform::win32
