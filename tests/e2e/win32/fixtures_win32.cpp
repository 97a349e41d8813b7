// Windows side of the end-to-end fixtures: hidden and system attributes, the zone of the
// system (TZ has no say in it).
#include <windows.h>

#include <stdexcept>

#include "e2e/lister_harness.h"
#include "win32/test_support_win32.h"

namespace kxe2e {

namespace {

// Each UTF-8 byte yields at most one UTF-16 unit, so a buffer of utf8.size() units is enough; it
// is then cut to the count the conversion returns, which is 0 (an empty result) if conversion
// fails.
std::wstring Wide(const std::string& utf8) {
  std::wstring w(utf8.size(), L'\0');
  w.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), int(w.size()))));
  return w;
}

}  // namespace

void MarkHidden(const std::string& path) {
  std::wstring w = Wide(path);
  DWORD a = GetFileAttributesW(w.c_str());
  // The current attributes are read first so that hidden is added to them rather than replacing
  // them.
  if (a == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(w.c_str(), a | FILE_ATTRIBUTE_HIDDEN))
    throw std::runtime_error("cannot hide " + path);
}

void MakeSystemEntry(const std::string& path) {
  kxtest::WriteFile(path, "");
  // Unlike MarkHidden, this sets the system attribute alone, replacing the file's other
  // attributes.
  if (!SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_SYSTEM)) throw std::runtime_error("cannot mark " + path);
}

std::string ShortName(const std::string& path) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Wide(path).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot find " + path);
  FindClose(h);
  std::wstring w = fd.cAlternateFileName;
  // Three bytes per UTF-16 unit cover any character: at most three for a single unit, and four for
  // a surrogate pair of two units.
  std::string s(w.size() * 3, '\0');
  s.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), int(s.size()), nullptr, nullptr)));
  return s;
}

bool UnderWine() { return kxtest::UnderWine(); }

long long LocalTime(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME local{WORD(year), WORD(month), 0, WORD(day), WORD(hour), WORD(minute), WORD(second), 0}, utc;
  // A null zone means the system's current zone, which applies daylight saving for the given date.
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) throw std::runtime_error("TzSpecificLocalTimeToSystemTime");
  FILETIME ft;
  SystemTimeToFileTime(&utc, &ft);
  // The FILETIME count of 100-nanosecond ticks is joined into one 64-bit value before UnixSeconds
  // converts it.
  ULONGLONG t = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return kxtest::UnixSeconds(t);
}

}  // namespace kxe2e
