// Reading files on Windows.
#include "platform/input_file.h"

#include <algorithm>
#include <climits>

#include "platform/error.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {

using win32::UniqueHandle;

namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Others may go on reading, writing, renaming and removing the file while it is read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

InputFile::InputFile() = default;
InputFile::~InputFile() { Close(); }

std::error_code InputFile::Open(const std::u16string& path) {
  return Open(EntryLocation{nullptr, {}, path});
}

std::error_code InputFile::Open(const EntryLocation& at, bool knownRegular) {
  Close();
  std::wstring p;
  if (at.folder)
    p = win32::Below(win32::ToW(at.folder->path_), at.name);
  else if (!at.path.empty())
    p = win32::SysPath(at.path);
  else
    return std::make_error_code(std::errc::no_such_file_or_directory);
  // A regular file by the listing needs no type query. Otherwise a folder opens too (with
  // backup semantics), to be told apart from a refused file.
  const bool query = !(knownRegular && at.folder);
  UniqueHandle h(CreateFileW(p.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN | (query ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr));
  if (!h.Valid()) return LastError();
  if (query) {
    // Devices, pipes and consoles are refused: reading them may wait without end.
    if (GetFileType(h.Get()) != FILE_TYPE_DISK) return std::make_error_code(std::errc::invalid_argument);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.Get(), &info)) return LastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::make_error_code(std::errc::is_a_directory);
  }
  handle_ = reinterpret_cast<intptr_t>(h.Release());
  return {};
}

std::error_code InputFile::Size(uint64_t& out) const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(H(handle_), &size)) return LastError();
  out = uint64_t(size.QuadPart);
  return {};
}

// Windows files have attributes, not a Unix mode.
std::error_code InputFile::GetFacts(Facts& out) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(H(handle_), &info)) return LastError();
  out.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  out.unixMode = 0;
  out.lastWriteTime = win32::FromFileTime(info.ftLastWriteTime);
  return {};
}

std::error_code InputFile::Read(void* buffer, size_t size, size_t& got) {
  got = 0;
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  DWORD n = 0;
  if (!ReadFile(H(handle_), buffer, DWORD(std::min<size_t>(size, UINT_MAX)), &n, nullptr)) return LastError();
  got = n;
  return {};
}

std::error_code InputFile::ReadAt(uint64_t offset, void* buffer, size_t size, size_t& got) {
  got = 0;
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (offset > uint64_t(INT64_MAX)) return std::make_error_code(std::errc::invalid_argument);
  // A read at an offset moves a synchronous handle's position: it is put back afterwards.
  LARGE_INTEGER zero{}, position;
  if (!SetFilePointerEx(H(handle_), zero, &position, FILE_CURRENT)) return LastError();
  OVERLAPPED at{};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD n = 0;
  std::error_code ec;
  if (!ReadFile(H(handle_), buffer, DWORD(std::min<size_t>(size, UINT_MAX)), &n, &at) &&
      GetLastError() != ERROR_HANDLE_EOF)
    ec = LastError();
  got = ec ? 0 : n;
  SetFilePointerEx(H(handle_), position, nullptr, FILE_BEGIN);
  return ec;
}

void InputFile::Close() {
  if (handle_ >= 0) CloseHandle(H(handle_));
  handle_ = -1;
}

}  // namespace kx::platform
