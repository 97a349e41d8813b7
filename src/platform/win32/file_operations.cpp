// Copying, moving and removing files and folders on Windows.
#include "platform/win32/windows_api.h"  // first: its macros of these names go before they are declared

#include "platform/error.h"
#include "platform/file_operations.h"
#include "platform/win32/long_path.h"

namespace kx::platform {
namespace {

using win32::UniqueHandle;

std::error_code Errc(std::errc e) { return std::make_error_code(e); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system path of `path`; errc::no_such_file_or_directory for the empty one.
std::error_code Sys(const std::u16string& path, std::wstring& out) {
  if (path.empty()) return Errc(std::errc::no_such_file_or_directory);
  out = win32::SysPath(path);
  return {};
}

bool Identity(HANDLE h, uint64_t& volume, uint64_t& index) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  volume = info.dwVolumeSerialNumber;
  index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// The checks before a copy, in the order that touches nothing: the source must open for
// reading and be a file on a disk; the target must be no folder, no file when `failIfExists`,
// and not the source itself under any name.
std::error_code CheckCopy(const std::wstring& from, const std::wstring& to, bool failIfExists) {
  UniqueHandle in(CreateFileW(from.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!in.Valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(in.Get(), &info)) return LastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Errc(std::errc::is_a_directory);
  if (GetFileType(in.Get()) != FILE_TYPE_DISK) return Errc(std::errc::invalid_argument);
  DWORD a = GetFileAttributesW(to.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return {};  // nothing there yet (or the copy tells why not)
  if (a & FILE_ATTRIBUTE_DIRECTORY) return Errc(std::errc::is_a_directory);
  if (failIfExists) return Errc(std::errc::file_exists);
  UniqueHandle out(CreateFileW(to.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  uint64_t v1, i1, v2, i2;
  if (out.Valid() && Identity(in.Get(), v1, i1) && Identity(out.Get(), v2, i2) && v1 == v2 && i1 == i2)
    return Errc(std::errc::invalid_argument);  // overwriting it would lose the source
  return {};
}

// The name its folder stores for the entry that `path` reaches (by any case of the name).
bool StoredName(const std::wstring& path, std::wstring& name) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(path.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  name = d.cFileName;
  return true;
}

// True when `to` names the entry `from` itself by another case of its name: the same folder,
// names equal ignoring case, the same stored entry and the same file. Another file, or
// another hard link of the same file, is not it.
bool SameEntryByName(const std::u16string& from, const std::u16string& to) {
  std::wstring f, t;
  if (win32::PrefixedFullPath(from, f) || win32::PrefixedFullPath(to, t)) return false;
  const size_t fs = f.find_last_of(L'\\'), ts = t.find_last_of(L'\\');
  if (fs == std::wstring::npos || ts == std::wstring::npos) return false;
  auto equalIgnoringCase = [](std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
  };
  const std::wstring_view fv(f), tv(t);
  if (!equalIgnoringCase(fv.substr(0, fs), tv.substr(0, ts)) || !equalIgnoringCase(fv.substr(fs + 1), tv.substr(ts + 1)))
    return false;
  // In a folder that tells case apart, the two names may be two entries.
  std::wstring fromStored, toStored;
  if (!StoredName(f, fromStored) || !StoredName(t, toStored) || fromStored != toStored) return false;
  constexpr DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  UniqueHandle a(CreateFileW(f.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  UniqueHandle b(CreateFileW(t.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  uint64_t v1, i1, v2, i2;
  return a.Valid() && b.Valid() && Identity(a.Get(), v1, i1) && Identity(b.Get(), v2, i2) && v1 == v2 && i1 == i2;
}

}  // namespace

// CopyFileW carries the attributes, times and other streams over; an existing target keeps
// its identity (it is overwritten, not replaced), and a target it created goes again when the
// copy fails.
std::error_code CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) {
  std::wstring f, t;
  if (auto ec = Sys(from, f)) return ec;
  if (auto ec = Sys(to, t)) return ec;
  if (auto ec = CheckCopy(f, t, failIfExists)) return ec;
  return CopyFileW(f.c_str(), t.c_str(), failIfExists) ? std::error_code() : LastError();
}

std::error_code MoveFile(const std::u16string& from, const std::u16string& to) {
  std::wstring f, t;
  if (auto ec = Sys(from, f)) return ec;
  if (auto ec = Sys(to, t)) return ec;
  const DWORD a = GetFileAttributesW(f.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return LastError();
  // MoveFileExW without flags replaces nothing, yet renames an entry onto itself without a
  // word. That is the plain move where `to` names the source by its name in another case (the
  // case changes); any other existing target is refused.
  if (GetFileAttributesW(t.c_str()) != INVALID_FILE_ATTRIBUTES && !SameEntryByName(from, to))
    return Errc(std::errc::file_exists);
  // Without MOVEFILE_COPY_ALLOWED: a move to another volume is done below, where a failed
  // removal of the source takes the copy back (the system's own way would keep both).
  if (MoveFileExW(f.c_str(), t.c_str(), 0)) return {};
  if (GetLastError() != ERROR_NOT_SAME_DEVICE) return LastError();
  // A folder would need a tree copy that cannot be undone halfway; a link has no content.
  if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return Errc(std::errc::cross_device_link);
  if (!CopyFileW(f.c_str(), t.c_str(), TRUE)) return LastError();
  if (!DeleteFileW(f.c_str())) {
    std::error_code ec = LastError();
    SetFileAttributesW(t.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only copy must go too
    DeleteFileW(t.c_str());
    return ec;
  }
  return {};
}

std::error_code RemoveFile(const std::u16string& path) {
  std::wstring p;
  if (auto ec = Sys(path, p)) return ec;
  if (DeleteFileW(p.c_str())) return {};
  std::error_code ec = LastError();
  const DWORD a = GetFileAttributesW(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return ec;
  // A link to a folder is a folder entry here: removing it takes the link, not the target.
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return Errc(std::errc::is_a_directory);
  return RemoveDirectoryW(p.c_str()) ? std::error_code() : LastError();
}

std::error_code CreateDirectory(const std::u16string& path) {
  std::wstring p;
  if (auto ec = Sys(path, p)) return ec;
  return CreateDirectoryW(p.c_str(), nullptr) ? std::error_code() : LastError();
}

std::error_code RemoveDirectory(const std::u16string& path) {
  std::wstring p;
  if (auto ec = Sys(path, p)) return ec;
  return RemoveDirectoryW(p.c_str()) ? std::error_code() : LastError();
}

// The system keeps a current folder of at most MAX_PATH units with its closing separator and
// terminator: a longer one is refused here (Wine takes it and overruns its own buffers).
std::error_code SetCurrentDirectory(const std::u16string& path) {
  if (path.empty()) return Errc(std::errc::no_such_file_or_directory);
  std::wstring p = win32::FullPathOf(win32::ToW(path));
  if (p.empty()) return LastError();
  if (p.size() > MAX_PATH - 2) return Errc(std::errc::filename_too_long);
  return SetCurrentDirectoryW(p.c_str()) ? std::error_code() : LastError();
}

}  // namespace kx::platform
