// Paths longer than the plain form takes.
#include "platform/win32/long_path.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/win32/windows_api.h"

namespace kx::platform::win32 {
namespace {

// CreateDirectoryW leaves room for an 8.3 name below the folder.
constexpr size_t kPlainLimit = MAX_PATH - 12;

// Both the "\\?\" and the "\\.\" forms count as prefixed, so a device path is passed on as it
// stands and never gets a second prefix.
bool HasPrefix(std::wstring_view p) { return p.starts_with(L"\\\\?\\") || p.starts_with(L"\\\\.\\"); }

std::wstring Prefixed(const std::wstring& full) {
  if (HasPrefix(full)) return full;
  // A UNC path loses its two leading backslashes, which "\\?\UNC\" takes the place of:
  // "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

}  // namespace

std::wstring FullPathOf(const std::wstring& path) {
  // At least MAX_PATH units, and 64 more than the input, since a relative path grows by the
  // current folder.
  std::wstring out(std::max<size_t>(path.size() + 64, MAX_PATH), L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(path.c_str(), DWORD(out.size()), out.data(), nullptr);
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    // When the buffer is too small, the call fills nothing and returns the size it needs. With 260
    // units and a full path of 300, n is 301, and the next call returns 300, which fits.
    out.resize(n);  // n counts the terminator when the buffer was too small
  }
}

std::wstring SysPath(std::u16string_view path) {
  std::wstring p = ToW(path);
  // A path under 248 units is returned as given, even when relative. When the full path cannot be
  // had, the unprefixed input is returned.
  if (p.size() < kPlainLimit || HasPrefix(p)) return p;
  std::wstring full = FullPathOf(p);
  return full.empty() ? p : Prefixed(full);
}

std::error_code PrefixedFullPath(std::u16string_view path, std::wstring& out) {
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  std::wstring full = FullPathOf(ToW(path));
  if (full.empty()) return LastError();
  out = Prefixed(full);
  return {};
}

std::error_code AbsoluteSysPath(std::u16string_view path, std::wstring& out) {
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  std::wstring full = FullPathOf(ToW(path));
  if (full.empty()) return LastError();
  // The same 248-unit threshold as SysPath decides whether the prefix is added.
  out = full.size() < kPlainLimit ? full : Prefixed(full);
  return {};
}

bool IsDevicePath(std::wstring_view path) { return path.starts_with(L"\\\\.\\"); }

std::wstring Below(const std::wstring& dir, std::u16string_view name) {
  std::wstring p = dir;
  // A separator is added unless `dir` already ends in one; an empty `dir` gives `name` alone.
  if (!p.empty() && p.back() != L'\\') p += L'\\';
  p.append(W(name), name.size());
  return p;
}

}  // namespace kx::platform::win32
