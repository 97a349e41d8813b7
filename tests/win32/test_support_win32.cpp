// Windows side of the test helpers. Standard output and error of a started program go to
// temporary files, not pipes: under Wine, system processes the child happens to start
// inherit its handles and would hold a pipe open long after the child ended.
#include "win32/test_support_win32.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

namespace kxtest {

const char kDirSep = '\\';

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
  return w;
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring TempFolder() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW");
  return std::wstring(buf, n);  // ends with a separator
}

// A name no other test process picks at the same time.
std::wstring UniqueName(const wchar_t* prefix) {
  static std::atomic<unsigned> counter{0};
  return prefix + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(GetTickCount64()) + L"." +
         std::to_wstring(counter++);
}

// Under Wine: the host's path of `path` (its last component not followed).
std::string HostPath(const std::wstring& path) {
  using UnixName = char* (*)(const wchar_t*);
  auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = unixName ? unixName(path.c_str()) : nullptr;
  if (!name) throw std::runtime_error("no host path for " + Utf8(path));
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

void AppendArgument(std::wstring& line, const std::wstring& arg);

// Under Wine: starts a program of the host (which Wine starts as any other) and waits until
// `done` holds, for at most ten seconds. Wine neither waits for such a program nor hands its
// exit status on: callers look at what it did.
bool RunHostProgram(const wchar_t* program, const std::vector<std::string>& args, const std::function<bool()>& done) {
  std::wstring line = L"host";
  for (const std::string& a : args) AppendArgument(line, Wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("cannot start " + Utf8(program));
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 1000 && !done(); ++i) Sleep(10);
  return done();
}

// Removes `path` with everything below it. A link is removed itself, never entered (Wine
// follows a host link whatever the flags say, so the host removes those).
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring p = path + L'\\' + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (UnderWine())
          RunHostProgram(L"Z:\\bin\\rm", {"-f", HostPath(p)},
                         [&] { return GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES; });
        else if (!RemoveDirectoryW(p.c_str()))
          DeleteFileW(p.c_str());
        continue;
      }
      SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);  // read-only entries (tests set them) stay otherwise
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(p);
      else
        DeleteFileW(p.c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(path.c_str());
}

// Appends one argument to a command line the way the C runtime splits it again: inside quotes,
// backslashes double only before a quote.
void AppendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// This process's environment with `additions` ("NAME=value") set over it, sorted by name
// without case as CreateProcessW expects.
std::wstring Environment(const std::vector<std::string>& additions) {
  std::vector<std::wstring> vars;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) vars.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  auto name = [](const std::wstring& v) { return v.substr(0, v.find(L'=', 1)); };
  for (const std::string& a : additions) {
    std::wstring w = Wide(a);
    std::wstring n = name(w);
    std::erase_if(vars, [&](const std::wstring& v) { return _wcsicmp(name(v).c_str(), n.c_str()) == 0; });
    vars.push_back(w);
  }
  std::stable_sort(vars.begin(), vars.end(), [&](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(name(a).c_str(), name(b).c_str()) < 0;
  });
  std::wstring block;
  for (const std::wstring& v : vars) block += v + L'\0';
  block += L'\0';
  return block;
}

// A temporary file, deleted when closed, opened for the child to inherit.
class CaptureFile {
 public:
  CaptureFile() {
    path_ = TempFolder() + UniqueName(L"kxcap.");
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    handle_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          &sa, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a capture file");
  }
  ~CaptureFile() { CloseHandle(handle_); }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;
  HANDLE handle() const { return handle_; }

  void Write(const std::string& text) {
    DWORD done = 0;
    if (!text.empty() && (!::WriteFile(handle_, text.data(), DWORD(text.size()), &done, nullptr) || done != text.size()))
      throw std::runtime_error("cannot write a capture file");
    Rewind();
  }
  // Everything in the file (the child, now ended, moved the shared file pointer).
  std::string Read() {
    Rewind();
    std::string text;
    char buf[65536];
    DWORD n = 0;
    while (::ReadFile(handle_, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    return text;
  }

 private:
  void Rewind() { SetFilePointer(handle_, 0, nullptr, FILE_BEGIN); }
  std::wstring path_;
  HANDLE handle_;
};

}  // namespace

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  // The C runtime's copy (getenv) and the system's (child processes, the platform layer).
  _putenv_s(name.c_str(), value ? value->c_str() : "");
  SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
}

// The Win32 zone is the system's setting, not TZ: nothing to read again here.
void PinZone() {}

TempDir::TempDir(const std::string& parent) {
  const std::wstring base = parent.empty() ? TempFolder() : Wide(parent) + L'\\';
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring p = base + UniqueName(L"kxtest.");
    if (CreateDirectoryW(p.c_str(), nullptr)) {
      path_ = Utf8(p);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  const std::wstring w = Wide(path_);
  RemoveTree(w.size() > 2 && w[1] == L':' ? L"\\\\?\\" + w : w);  // trees deeper than MAX_PATH too
}

unsigned HardLinkCount(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) throw std::runtime_error("GetFileInformationByHandle " + path);
  return unsigned(info.nNumberOfLinks);
}

void SetTimes(const std::string& path, long long mtime, long long atime) {
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  auto fileTime = [](long long unixSeconds) {
    const uint64_t t = FileTime(unixSeconds);
    return FILETIME{DWORD(t), DWORD(t >> 32)};
  };
  FILETIME m = fileTime(mtime), a = fileTime(atime);
  BOOL ok = SetFileTime(h, nullptr, &a, &m);
  CloseHandle(h);
  if (!ok) throw std::runtime_error("SetFileTime " + path);
}

struct StartedProgram::Impl {
  CaptureFile in, out, err;
  PROCESS_INFORMATION pi{};
  std::string failure;  // why it did not start
};

StartedProgram::StartedProgram(const std::vector<std::string>& argv, const std::string& stdinText,
                               const std::string& cwd, const std::vector<std::string>& env, bool oneProcessor)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.in.Write(stdinText);
  std::wstring line;
  for (const std::string& a : argv) AppendArgument(line, Wide(a));
  std::wstring block = Environment(env);
  std::wstring dir = Wide(cwd);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = m.in.handle();
  si.hStdOutput = m.out.handle();
  si.hStdError = m.err.handle();
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | (oneProcessor ? CREATE_SUSPENDED : 0);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, block.data(),
                      dir.empty() ? nullptr : dir.c_str(), &si, &m.pi)) {
    m.failure = "cannot start " + argv[0];
    m.pi = {};
    return;
  }
  if (oneProcessor) {  // the first processor this process may use, set before the child runs
    DWORD_PTR mine = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &mine, &system);
    if (!SetProcessAffinityMask(m.pi.hProcess, mine & (~mine + 1))) {
      TerminateProcess(m.pi.hProcess, 1);
      throw std::runtime_error("SetProcessAffinityMask");
    }
    ResumeThread(m.pi.hThread);
  }
  CloseHandle(m.pi.hThread);
}

StartedProgram::~StartedProgram() {
  if (!impl_->pi.hProcess) return;
  if (Running()) {
    TerminateProcess(impl_->pi.hProcess, 1);
    WaitForSingleObject(impl_->pi.hProcess, INFINITE);
  }
  CloseHandle(impl_->pi.hProcess);
}

bool StartedProgram::Running() const {
  return impl_->pi.hProcess && WaitForSingleObject(impl_->pi.hProcess, 0) == WAIT_TIMEOUT;
}

bool StartedProgram::InterruptThroughHost(const std::string& marker) {
  // Every process but this shell whose arguments hold the marker; only what every Debian has.
  const std::string script =
      "for f in /proc/[0-9]*/cmdline; do p=${f#/proc/}; p=${p%/cmdline}; [ $p = $$ ] && continue; "
      "case $(tr '\\000' ' ' <$f 2>/dev/null) in *$1*) kill -INT $p;; esac; done";
  return RunHostProgram(L"Z:\\bin\\sh", {"-c", script, "sh", marker}, [this] { return !Running(); });
}

RunResult StartedProgram::Finish(unsigned long timeoutMs) {
  Impl& m = *impl_;
  RunResult r;
  if (!m.failure.empty()) {
    r.status = 127;  // as a failed exec on POSIX
    r.err = m.failure;
    return r;
  }
  // Wine runs a host (Linux) program to its end and gives no usable handle of it: the wait
  // fails at once, the output is complete and the status, unknown, counts as 0.
  DWORD code = 0;
  if (WaitForSingleObject(m.pi.hProcess, timeoutMs) == WAIT_TIMEOUT) {
    TerminateProcess(m.pi.hProcess, 1);
    WaitForSingleObject(m.pi.hProcess, INFINITE);
    code = DWORD(-1);
  } else if (!GetExitCodeProcess(m.pi.hProcess, &code)) {
    code = 0;
  }
  r.status = int(code);
  r.out = m.out.Read();
  r.err = m.err.Read();
  return r;
}

RunResult Run(const std::vector<std::string>& argv, const std::string& stdinText, const std::string& cwd,
              const std::vector<std::string>& env) {
  return StartedProgram(argv, stdinText, cwd, env).Finish();
}

RunResult RunOnOneProcessor(const std::vector<std::string>& argv, const std::string& stdinText,
                            const std::string& cwd, const std::vector<std::string>& env) {
  return StartedProgram(argv, stdinText, cwd, env, true).Finish();
}

bool RunningAsRoot() { return false; }

bool UnderWine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

void MakeFolderLink(const std::string& target, const std::string& link) {
  const std::wstring where = Wide(link);
  if (UnderWine()) {
    std::string unixTarget = target;
    if (unixTarget.size() > 1 && unixTarget[1] == ':')
      unixTarget = HostPath(Wide(target));
    else
      std::replace(unixTarget.begin(), unixTarget.end(), '\\', '/');
    RunHostProgram(L"Z:\\bin\\ln", {"-s", unixTarget, HostPath(where)},
                   [&] { return GetFileAttributesW(where.c_str()) != INVALID_FILE_ATTRIBUTES; });
  } else {
    CreateSymbolicLinkW(where.c_str(), Wide(target).c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  }
  if (GetFileAttributesW(where.c_str()) == INVALID_FILE_ATTRIBUTES) throw std::runtime_error("cannot link " + link);
}

}  // namespace kxtest
