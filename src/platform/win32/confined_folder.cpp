// Confined writing on Windows: every folder from the target down to the one written into is
// held open without delete sharing, so none of them can be renamed or removed meanwhile (and
// so swapped for a link); every folder below the target is checked to be no link (IsLink: a
// symbolic link, junction or mount point). Files are created by path below the held folders
// and renamed into place with MoveFileExW, which replaces a link at the name instead of
// following it.
#include "platform/confined_folder.h"

#include <algorithm>
#include <vector>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/win32/find_data.h"
#include "platform/win32/information_query.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {

using win32::UniqueHandle;

struct ConfinedFolder::Impl {
  std::wstring path;  // absolute, prefixed
  // This folder's hold and those of the folders above it up to the target: a child keeps
  // them while it lives, whatever becomes of its parent's object.
  std::vector<std::shared_ptr<const UniqueHandle>> holds;
};

ConfinedFolder::ConfinedFolder() : impl_(std::make_unique<Impl>()) {}
ConfinedFolder::~ConfinedFolder() = default;
ConfinedFolder::ConfinedFolder(ConfinedFolder&&) noexcept = default;
ConfinedFolder& ConfinedFolder::operator=(ConfinedFolder&&) noexcept = default;

namespace {

bool IsOneComponent(std::u16string_view n) {
  return !n.empty() && n != u"." && n != u".." && n.find_first_of(u"\\/:") == std::u16string_view::npos;
}

// True when the entry at `path` is a link, by its handle or by its entry in the folder (Wine
// opens the target of a Linux link whatever the flags say, and only the entry shows it). A
// reparse point whose tag cannot be read is a folder.
bool IsLinkAt(const std::wstring& path, HANDLE h, DWORD attributes) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      win32::QueryInformation(h, FileAttributeTagInfo, &tag, sizeof tag) && win32::IsLink(attributes, tag.ReparseTag))
    return true;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return win32::IsLink(fd.dwFileAttributes, fd.dwReserved0);
}

// The folder at `path` held open; with `plain`, a link there is refused. Listing access
// makes the hold count for the sharing rules (an open for attributes alone blocks nothing);
// without delete sharing nobody renames or removes the folder while it is held.
std::error_code HoldFolder(const std::wstring& path, bool plain, std::shared_ptr<const UniqueHandle>& out) {
  UniqueHandle h(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | (plain ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
  if (!h.Valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.Get(), &info)) return LastError();
  if (plain && IsLinkAt(path, h.Get(), info.dwFileAttributes))
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
  out = std::make_shared<const UniqueHandle>(std::move(h));
  return {};
}

std::error_code MakeFolder(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return {};
  return LastError();
}

}  // namespace

std::error_code ConfinedFolder::Open(const std::u16string& path) {
  std::wstring full;
  if (auto ec = win32::PrefixedFullPath(path.empty() ? std::u16string(u".") : path, full)) return ec;
  while (full.size() > 7 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  // The caller's own path: made with its missing parents, links in it followed.
  if (DWORD a = GetFileAttributesW(full.c_str()); a == INVALID_FILE_ATTRIBUTES) {
    for (size_t at = full.find(L'\\', 4); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
      if (at > 0 && full[at - 1] != L':' && full[at - 1] != L'?') MakeFolder(full.substr(0, at));
    }
    if (auto ec = MakeFolder(full)) return ec;
  }
  std::shared_ptr<const UniqueHandle> hold;
  if (auto ec = HoldFolder(full, false, hold)) return ec;
  impl_->path = std::move(full);
  impl_->holds.assign(1, std::move(hold));
  return {};
}

std::error_code ConfinedFolder::OpenChild(std::u16string_view name, ConfinedFolder& child) const {
  if (!IsOneComponent(name)) return std::make_error_code(std::errc::invalid_argument);
  std::wstring path = win32::Below(impl_->path, name);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (auto ec = MakeFolder(path)) return ec;
  }
  std::shared_ptr<const UniqueHandle> hold;
  if (auto ec = HoldFolder(path, true, hold)) return ec;
  child.impl_->path = std::move(path);
  child.impl_->holds = impl_->holds;
  child.impl_->holds.push_back(std::move(hold));
  return {};
}

struct ConfinedFile::Impl {
  std::wstring target, temp;
  UniqueHandle file;

  void Drop() {
    file.Reset();
    if (!temp.empty()) DeleteFileW(temp.c_str());
    temp.clear();
  }
};

ConfinedFile::ConfinedFile() : impl_(std::make_unique<Impl>()) {}
ConfinedFile::~ConfinedFile() { impl_->Drop(); }

std::error_code ConfinedFile::Create(const ConfinedFolder& folder, std::u16string_view name) {
  Impl& m = *impl_;
  m.Drop();
  if (!IsOneComponent(name)) return std::make_error_code(std::errc::invalid_argument);
  m.target = win32::Below(folder.impl_->path, name);
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  uint64_t state = uint64_t(seed.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::u16string temp = u".kx-unpack-";
    for (uint64_t v = state >> 24; v; v /= 36) temp += u"abcdefghijklmnopqrstuvwxyz0123456789"[v % 36];
    std::wstring path = win32::Below(folder.impl_->path, temp);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      m.file = UniqueHandle(h);
      m.temp = std::move(path);
      return {};
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code ConfinedFile::Write(std::string_view bytes) {
  Impl& m = *impl_;
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(m.file.Get(), bytes.data(), DWORD(std::min<size_t>(bytes.size(), 1u << 30)), &n, nullptr)) {
      auto ec = LastError();
      m.Drop();
      return ec;
    }
    bytes.remove_prefix(n);
  }
  return {};
}

std::error_code ConfinedFile::Commit(int64_t unixSeconds) {
  Impl& m = *impl_;
  const uint64_t ft = uint64_t(unixSeconds + kUnixEpochInFileTimeSeconds) * kFileTimeUnitsPerSecond;
  FILETIME t{DWORD(ft), DWORD(ft >> 32)};
  std::error_code ec;
  if (!SetFileTime(m.file.Get(), nullptr, nullptr, &t)) ec = LastError();
  m.file.Reset();
  if (!ec && !MoveFileExW(m.temp.c_str(), m.target.c_str(), MOVEFILE_REPLACE_EXISTING)) ec = LastError();
  if (!ec) m.temp.clear();
  m.Drop();
  return ec;
}

}  // namespace kx::platform
