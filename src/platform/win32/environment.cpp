// The process environment, known folders and the registry on Windows.
#include "platform/environment.h"

#include "platform/utf8.h"

#include "platform/win32/windows_api.h"

#include <shellapi.h>

// The folder identifiers are defined here rather than taken from a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace kx::platform {

using win32::U;

namespace {

// A path from a query that fills a buffer of a given size and returns the length (or, when
// the buffer is too small, the size it needs); empty when the query fails.
template <class Query>
std::u16string QueryPath(Query query) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    UINT n = query(buf.data(), UINT(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return U(buf);
    }
    buf.resize(n);
  }
}

// The path of a known folder as it is configured (whether it exists or not); empty when the
// system has none.
std::u16string Known(REFKNOWNFOLDERID id) {
  PWSTR p = nullptr;
  std::u16string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &p)) && p)
    out = U(p, wcslen(p));
  CoTaskMemFree(p);  // also after a failure
  return out;
}

std::u16string Temp() {
  std::u16string t = QueryPath([](wchar_t* b, UINT n) { return UINT(GetTempPathW(n, b)); });
  // "C:\" keeps its separator: without it, it would name the drive's current folder.
  if (t.size() > 3 && (t.back() == u'\\' || t.back() == u'/')) t.pop_back();
  return t;
}

}  // namespace

std::optional<std::u16string> GetEnv(const char* name) {
  std::wstring n;
  for (const char* c = name; *c; ++c) n += wchar_t(static_cast<unsigned char>(*c));  // names are ASCII
  std::wstring buf(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD got = GetEnvironmentVariableW(n.c_str(), buf.data(), DWORD(buf.size()));
    if (got == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::u16string();  // set, but empty
    }
    if (got < buf.size()) {
      buf.resize(got);
      return U(buf);
    }
    buf.resize(got);
  }
}

std::u16string KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Config: return Known(FOLDERID_RoamingAppData);
    case KnownFolder::LocalData: return Known(FOLDERID_LocalAppData);
    case KnownFolder::Cache: return Known(FOLDERID_InternetCache);
    case KnownFolder::Fonts: return Known(FOLDERID_Fonts);
    case KnownFolder::Programs: return Known(FOLDERID_Programs);
    case KnownFolder::Startup: return Known(FOLDERID_Startup);
    case KnownFolder::Desktop: return Known(FOLDERID_Desktop);
    case KnownFolder::Documents: return Known(FOLDERID_Documents);
    case KnownFolder::Music: return Known(FOLDERID_Music);
    case KnownFolder::Pictures: return Known(FOLDERID_Pictures);
    case KnownFolder::Videos: return Known(FOLDERID_Videos);
    case KnownFolder::Templates: return Known(FOLDERID_Templates);
    case KnownFolder::Home: return Known(FOLDERID_Profile);
    case KnownFolder::Temp: return Temp();
    case KnownFolder::CommonPrograms: return Known(FOLDERID_CommonPrograms);
    case KnownFolder::CommonStartup: return Known(FOLDERID_CommonStartup);
    case KnownFolder::Windows: return QueryPath([](wchar_t* b, UINT n) { return GetWindowsDirectoryW(b, n); });
    case KnownFolder::System: return QueryPath([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); });
  }
  return {};
}

bool HasSettingsStore() { return true; }

std::u16string ReadSettingsString(SettingsRoot root, std::u16string_view key, std::u16string_view name) {
  const HKEY top = root == SettingsRoot::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::wstring k = win32::ToW(key), n = win32::ToW(name);
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD bytes = DWORD(buf.size() * sizeof(wchar_t));
    LSTATUS r = RegGetValueW(top, k.c_str(), n.c_str(), flags, nullptr, buf.data(), &bytes);
    if (r == ERROR_MORE_DATA) {
      buf.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    if (r != ERROR_SUCCESS) return {};
    buf.resize(bytes / sizeof(wchar_t));
    while (!buf.empty() && buf.back() == L'\0') buf.pop_back();  // the stored terminator(s)
    return U(buf);
  }
}

std::u16string ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {  // equal: cut off
      buf.resize(n);
      return U(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> out;
  int n = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!args) return out;
  for (int i = 1; i < n; ++i) out.push_back(ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(args[i]))));
  LocalFree(args);
  return out;
}

}  // namespace kx::platform
