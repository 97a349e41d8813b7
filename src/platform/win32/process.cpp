// Starting programs on Windows: CreateProcessW with a command line the started program splits
// back into exactly the arguments given (the C runtime's rules), never a shell.
#include "platform/process.h"

#include <vector>

#include "platform/error.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

#include <shellapi.h>
#include <objbase.h>

namespace kx::platform {
namespace {

using win32::UniqueHandle;

std::error_code Errc(std::errc e) { return std::make_error_code(e); }

// One argument as the C runtime (and CommandLineToArgvW) reads it back: quoted when it holds
// blanks or quotes or is empty; backslashes doubled only before a quote.
void AppendArgument(std::wstring& cmd, std::u16string_view arg) {
  if (!cmd.empty()) cmd += L' ';
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    cmd.append(win32::W(arg), arg.size());
    return;
  }
  cmd += L'"';
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == u'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      cmd.append(backslashes * 2, L'\\');  // the closing quote stays a quote
      break;
    }
    if (arg[i] == u'"') {
      cmd.append(backslashes * 2 + 1, L'\\');
    } else {
      cmd.append(backslashes, L'\\');
    }
    cmd += wchar_t(arg[i]);
  }
  cmd += L'"';
}

bool EndsWithNoCase(const std::wstring& s, std::wstring_view tail) {
  if (s.size() < tail.size()) return false;
  return CompareStringOrdinal(s.c_str() + s.size() - tail.size(), int(tail.size()), tail.data(), int(tail.size()),
                              TRUE) == CSTR_EQUAL;
}

// The file that starts: a name without separator from PATH, a path from the current folder;
// ".exe" is added to a name without extension, as a command prompt does.
std::error_code FindProgram(const std::u16string& program, std::wstring& out) {
  std::wstring dirs, name;
  if (program.find_first_of(u"\\/:") == std::u16string::npos) {
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n == 0) return Errc(std::errc::no_such_file_or_directory);
    dirs.resize(n);
    dirs.resize(GetEnvironmentVariableW(L"PATH", dirs.data(), n));
    name = win32::ToW(program);
  } else {
    std::wstring full = win32::FullPathOf(win32::ToW(program));
    if (full.empty()) return LastError();
    size_t slash = full.rfind(L'\\');
    dirs = full.substr(0, slash + 1);
    name = full.substr(slash + 1);
  }
  out.assign(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = SearchPathW(dirs.c_str(), name.c_str(), L".exe", DWORD(out.size()), out.data(), nullptr);
    if (n == 0) return Errc(std::errc::no_such_file_or_directory);
    bool fits = n < out.size();
    out.resize(n);
    if (fits) return {};
  }
}

// The standard handles this process has, duplicated so that the child inherits them (and
// nothing else: the list names the only handles it gets).
struct InheritedStdHandles {
  UniqueHandle handles[3];
  std::vector<HANDLE> list;
  InheritedStdHandles() {
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE h = GetStdHandle(which[i]), dup = nullptr;
      if (h == nullptr || h == INVALID_HANDLE_VALUE ||
          !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
        continue;
      handles[i] = UniqueHandle(dup);
      list.push_back(dup);
    }
  }
  HANDLE Get(int i) const { return handles[i].Valid() ? handles[i].Get() : nullptr; }
};

}  // namespace

std::error_code StartProgram(const std::u16string& program, const std::vector<std::u16string>& args,
                             const std::u16string& workDir) {
  if (program.empty()) return Errc(std::errc::no_such_file_or_directory);
  std::wstring file;
  if (auto ec = FindProgram(program, file)) return ec;
  // A batch file runs in cmd.exe, which reads the command line again by its own rules.
  if (EndsWithNoCase(file, L".bat") || EndsWithNoCase(file, L".cmd")) return Errc(std::errc::executable_format_error);
  std::wstring dir;
  if (!workDir.empty()) {
    dir = win32::FullPathOf(win32::ToW(workDir));
    DWORD a = dir.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(dir.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return LastError();
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return Errc(std::errc::not_a_directory);
  }
  // The program's own name comes first, as given; the C runtime takes it up to the next blank
  // or between quotes, without escapes (a name holds no quote).
  std::wstring cmd = L"\"" + win32::ToW(program) + L"\"";
  for (const auto& a : args) AppendArgument(cmd, a);

  InheritedStdHandles inherited;
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = inherited.Get(0);
  si.StartupInfo.hStdOutput = inherited.Get(1);
  si.StartupInfo.hStdError = inherited.Get(2);
  std::vector<char> attrBuf;
  LPPROC_THREAD_ATTRIBUTE_LIST attrs = nullptr;
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  attrBuf.resize(attrSize);
  if (!inherited.list.empty() &&
      InitializeProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data()), 1, 0,
                                        &attrSize)) {
    attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.list.data(),
                                   inherited.list.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(attrs);
      attrs = nullptr;
    }
  }
  si.lpAttributeList = attrs;
  PROCESS_INFORMATION pi{};
  auto create = [&] {
    return CreateProcessW(file.c_str(), cmd.data(), nullptr, nullptr, !inherited.list.empty(),
                          EXTENDED_STARTUPINFO_PRESENT, nullptr, dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo,
                          &pi);
  };
  BOOL ok = create();
  if (!ok && attrs && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Windows 7 takes no console handle in the list (they are no real handles there): the
    // child then inherits every inheritable handle, as it did before lists existed.
    si.lpAttributeList = nullptr;
    ok = create();
  }
  std::error_code ec = ok ? std::error_code() : LastError();
  if (attrs) DeleteProcThreadAttributeList(attrs);
  if (!ok) return ec;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);  // nobody waits for it
  return {};
}

std::error_code OpenWithDefaultApplication(const std::u16string& target) {
  if (target.empty()) return Errc(std::errc::no_such_file_or_directory);
  // Shell extensions that open a file may need COM on the calling thread.
  static thread_local const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  (void)com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: the request is complete when this returns, also if the program ends right after.
  // FLAG_NO_UI: a console program shows no message boxes; failures come back as errors.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = win32::W(target);
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) ? std::error_code() : LastError();
}

bool ExecuteShellRequest(const ShellRequest& r) {
  HINSTANCE h = ShellExecuteW(nullptr, win32::W(r.operation), win32::W(r.file),
                              r.parameters.empty() ? nullptr : win32::W(r.parameters),
                              r.directory.empty() ? nullptr : win32::W(r.directory), INT(r.show));
  return reinterpret_cast<INT_PTR>(h) > 32;
}

}  // namespace kx::platform
