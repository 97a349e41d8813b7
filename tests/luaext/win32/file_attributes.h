// Setting attributes for the Windows cases, and whether the read-only one holds here: Wine
// run as root lets the owner write a read-only file (it keeps the attribute as mode bits).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace kxtest {

inline std::wstring WidePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

inline void AddAttributes(const std::string& path, DWORD attributes) {
  const std::wstring w = WidePath(path);
  ASSERT_TRUE(SetFileAttributesW(w.c_str(), GetFileAttributesW(w.c_str()) | attributes)) << path;
}

// True when opening the read-only file `path` for writing is refused, as Windows does.
inline bool ReadOnlyAttributeHolds(const std::string& path) {
  HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

}  // namespace kxtest
