// The file system on Windows: find data, open folders, entry queries and paths.
#include "platform/file_system.h"

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/win32/find_data.h"
#include "platform/win32/folder_handle.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

#include <shlwapi.h>

namespace kx::platform {

using win32::U;
using win32::UniqueHandle;

namespace {


// The colon counts as a delimiter so that a drive-relative path such as "C:name" yields "name".
bool IsDelimiter(char16_t c) { return c == u'\\' || c == u'/' || c == u':'; }

// Scans back to the last delimiter and returns what follows it. For example, "a/b.txt" gives
// "b.txt", while "C:\dir\" and "C:" give an empty view.
std::u16string_view NameOf(std::u16string_view path) {
  size_t k = path.size();
  while (k > 0 && !IsDelimiter(path[k - 1])) --k;
  return path.substr(k);
}

// The attributes of what `path` names, links followed; kInvalidAttributes when it names nothing.
DWORD TargetAttributes(const std::u16string& path) {
  const std::wstring p = win32::SysPath(path);
  DWORD a = GetFileAttributesW(p.c_str());
  // When the query fails, or the entry is no reparse point, these attributes already are the
  // target's. Only a reparse point needs opening through to what it names.
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return a;
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows the link to its target, and backup
  // semantics lets a folder open too. Attribute access with full sharing blocks no one else.
  UniqueHandle h(CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  // A link whose target cannot be opened or queried reads as naming nothing.
  if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &info)) return INVALID_FILE_ATTRIBUTES;
  return info.dwFileAttributes;
}

}  // namespace

void win32::FromFindData(const WIN32_FIND_DATAW& fd, TFindData& out) {
  out.Attributes = fd.dwFileAttributes;
  out.CreationTime = FromFileTime(fd.ftCreationTime);
  out.LastAccessTime = FromFileTime(fd.ftLastAccessTime);
  out.LastWriteTime = FromFileTime(fd.ftLastWriteTime);
  out.SizeHigh = fd.nFileSizeHigh;
  out.SizeLow = fd.nFileSizeLow;
  // cFileName and cAlternateFileName are terminated arrays, so assign copies up to the first zero.
  out.Name.assign(reinterpret_cast<const char16_t*>(fd.cFileName));
  out.ShortName.assign(reinterpret_cast<const char16_t*>(fd.cAlternateFileName));
}

// ---------------------------------------------------------------- entry queries

std::error_code FindEntry(const std::u16string& path, TFindData& out) {
  // The directory search reads these characters as wildcards; no name holds one.
  if (path.empty() || NameOf(path).find_first_of(u"*?<>\"") != std::u16string_view::npos)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  const std::wstring p = win32::SysPath(path);
  WIN32_FIND_DATAW fd;
  // The name holds no wildcard (checked above), so the search matches the one entry. Its handle is
  // closed at once because no further match is wanted.
  HANDLE h = FindFirstFileExW(p.c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h != INVALID_HANDLE_VALUE) {
    FindClose(h);
    win32::FromFindData(fd, out);
    return {};
  }
  // The search's error is kept before the fallback call overwrites the last error, so a failed
  // fallback reports why the search failed.
  std::error_code ec = LastError();
  // A root ("C:\", "\\server\share") and a path ending in a separator have no entry in a
  // folder to find; their attributes and times are still there to ask.
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &a)) return ec;
  // Reset so that fields the fallback does not fill, such as ShortName and a folder's size, are
  // not left over from an earlier use of `out`.
  out = TFindData{};
  out.Attributes = a.dwFileAttributes;
  out.CreationTime = win32::FromFileTime(a.ftCreationTime);
  out.LastAccessTime = win32::FromFileTime(a.ftLastAccessTime);
  out.LastWriteTime = win32::FromFileTime(a.ftLastWriteTime);
  if (!(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    out.SizeHigh = a.nFileSizeHigh;
    out.SizeLow = a.nFileSizeLow;
  }
  std::u16string_view name = NameOf(path);
  // A root such as "C:\" has nothing after its last delimiter, so the whole path stands as its
  // name.
  out.Name = name.empty() ? path : std::u16string(name);
  return {};
}

uint32_t GetAttributes(const std::u16string& path) {
  if (path.empty()) return kInvalidAttributes;
  // Unlike FileExists and DirectoryExists, this asks about the entry itself and does not follow a
  // link.
  return GetFileAttributesW(win32::SysPath(path).c_str());
}

bool DirectoryExists(const std::u16string& path) {
  // Links are followed, so a link to a folder counts as a folder, and a dangling link counts as
  // neither a file nor a folder.
  DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : TargetAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::u16string& path) {
  DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : TargetAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

const PathStyle& NativePathStyle() { return kWindowsPathStyle; }

std::u16string CurrentDirectory() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // When the buffer is too small, the call returns the size needed including the terminator. The
    // loop grows the buffer and asks again, since the directory may change between calls. For
    // example, with 260 units and a 300-unit directory, the first call returns 301 and the second
    // returns 300.
    DWORD n = GetCurrentDirectoryW(DWORD(buf.size()), buf.data());
    if (n == 0) return u"\\";
    if (n < buf.size()) {
      buf.resize(n);
      return U(buf);
    }
    buf.resize(n);
  }
}

std::u16string FullPath(const std::u16string& path) {
  // Resolving an empty path would give the current directory, so it is answered here instead.
  if (path.empty()) return {};  // nothing names no folder (not the current one)
  return U(win32::FullPathOf(win32::ToW(path)));
}

// ---------------------------------------------------------------- Folder

void Folder::Close() {
  // A negative handle_ marks a closed folder. Clearing path_ keeps a closed folder from naming a
  // location.
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  path_.clear();
}

std::error_code Folder::Duplicate(Folder& out) const {
  // `out` is closed first, so on failure it is left closed rather than holding its old folder.
  out.Close();
  HANDLE self = GetCurrentProcess();
  HANDLE h = nullptr;
  if (!DuplicateHandle(self, reinterpret_cast<HANDLE>(handle_), self, &h, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return LastError();
  out.handle_ = reinterpret_cast<intptr_t>(h);
  out.device_ = device_;
  // The copy keeps the source's serial, whereas Open and OpenChild take a new one from NextSerial.
  out.serial_ = serial_;
  out.path_ = path_;
  return {};
}

std::error_code Folder::Open(const std::u16string& path) {
  Close();
  std::wstring p;
  // path_ records a full system path, which OpenChild and QueryStamp extend with names below it.
  if (auto ec = win32::PrefixedFullPath(path, p)) return ec;
  win32::OpenedFolder f;
  // The folder itself may be reached through a link. Only OpenChild refuses links.
  if (auto ec = win32::OpenFolderHandle(p, win32::kFollowLink, f)) return ec;
  handle_ = reinterpret_cast<intptr_t>(f.handle.Release());
  device_ = f.volume;
  serial_ = NextSerial();
  path_ = U(p);
  return {};
}

std::error_code Folder::OpenChild(std::u16string_view name, Folder& out) const {
  out.Close();
  // `name` may hold several components; none of them may be a link.
  std::wstring p = win32::ToW(path_);
  win32::OpenedFolder f;
  size_t pos = 0;
  for (;;) {
    // Only a backslash splits components. For "a\b", the loop opens path_\a with kNoLink and then
    // path_\a\b, so a link at any step is refused, not just at the end.
    size_t end = name.find(u'\\', pos);
    // For the last component `end` is npos, and substr with npos takes the rest of the name.
    p = win32::Below(p, name.substr(pos, end == std::u16string_view::npos ? end : end - pos));
    if (auto ec = win32::OpenFolderHandle(p, win32::kNoLink, f)) return ec;
    if (end == std::u16string_view::npos) break;
    pos = end + 1;
  }
  // The handle from the last step is the one kept.
  out.handle_ = reinterpret_cast<intptr_t>(f.handle.Release());
  out.device_ = f.volume;
  out.serial_ = NextSerial();
  out.path_ = U(p);
  return {};
}

// ---------------------------------------------------------------- stamps

std::error_code QueryStamp(const EntryLocation& at, FileStamp& out) {
  // Relative to an opened folder, the name goes below the folder's recorded path; otherwise the
  // plain path is converted.
  const std::wstring p = at.folder ? win32::Below(win32::ToW(at.folder->path_), at.name) : win32::SysPath(at.path);
  if (p.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  UniqueHandle h(CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &info)) return LastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::make_error_code(std::errc::is_a_directory);
  // Only a disk file has a stamp, so devices, pipes and consoles are refused.
  if (GetFileType(h.Get()) != FILE_TYPE_DISK) return std::make_error_code(std::errc::invalid_argument);
  out.device = info.dwVolumeSerialNumber;
  // The volume serial together with the 64-bit file index identifies the file.
  out.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Ticks of 100 ns are counted from the Unix epoch and scaled to nanoseconds. For example, one
  // second after the epoch is 10,000,000 ticks above kUnixEpochAsFileTime, giving 1,000,000,000
  // ns.
  out.modifiedNs = (int64_t(win32::FromFileTime(info.ftLastWriteTime)) - int64_t(kUnixEpochAsFileTime)) * 100;
  return {};
}

bool HasPathCombining() { return true; }

// Both take and give at most MAX_PATH characters: a longer text is a failure, as they report it.
std::optional<std::u16string> CombinePaths(const std::u16string& base, const std::u16string& part) {
  // PathCombineW writes at most MAX_PATH units, including the terminator, and fails when the
  // combined path would not fit.
  wchar_t out[MAX_PATH] = {};
  if (!PathCombineW(out, win32::W(base), win32::W(part))) return std::nullopt;
  return win32::U(out, wcslen(out));
}

std::optional<std::u16string> CanonicalizePath(const std::u16string& path) {
  wchar_t out[MAX_PATH] = {};
  // A path of MAX_PATH units or more could not fit with its terminator, so it is refused before
  // the call.
  if (path.size() >= MAX_PATH || !PathCanonicalizeW(out, win32::W(path))) return std::nullopt;
  return win32::U(out, wcslen(out));
}

}  // namespace kx::platform
