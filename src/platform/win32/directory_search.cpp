// Directory listing on Windows: the system's directory search, whose find data is complete
// with every entry.
#include "platform/directory_search.h"

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/win32/find_data.h"
#include "platform/win32/folder_handle.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {

namespace {
constexpr uint64_t kUnidentified = ~uint64_t(0);  // no volume serial (32 bits) is this
}  // namespace

struct DirectorySearch::Impl {
  Folder dir;  // the folder listed, held open for its identity and for the folders below it
  uint64_t index = 0;
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW fd;
  bool first = false;  // fd holds the search's first entry, not yet returned
  bool atEntry = false;
  std::u16string name;
  TFindData data;
  bool dataLoaded = false;
  std::error_code error;  // of the last read

  // Takes over the opened folder and starts the search in it.
  std::error_code Start(win32::OpenedFolder& f, std::wstring path) {
    dir.handle_ = reinterpret_cast<intptr_t>(f.handle.Release());
    dir.serial_ = Folder::NextSerial();
    // A folder without identity (neither the start nor a reparse point) is met once in any
    // walk: none of the folders entered leads to it but its parent. Its serial sets it apart.
    dir.device_ = f.identified ? f.volume : kUnidentified;
    index = f.identified ? f.index : dir.serial_;
    const std::wstring pattern = win32::Below(path, u"*");
    dir.path_ = win32::U(path);
    error.clear();
    // Large fetches fill the buffer once for many entries (Windows 7 on; refused before).
    find = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
      find = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, nullptr, 0);
    first = find != INVALID_HANDLE_VALUE;
    // A root folder has no "." and ".." entries: an empty one has nothing to find.
    if (!first && GetLastError() != ERROR_FILE_NOT_FOUND) {
      std::error_code ec = LastError();
      dir.Close();
      return ec;
    }
    return {};
  }

  void EndSearch() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    find = INVALID_HANDLE_VALUE;
    first = atEntry = false;
  }
};

DirectorySearch::DirectorySearch() : impl_(std::make_unique<Impl>()) {}
DirectorySearch::~DirectorySearch() { Close(); }

// The search gives no file index: the folder's identity is asked when it is opened, where
// it is needed (see OpenFolderHandle).
uint64_t DirectorySearch::EntryInode() const { return 0; }

std::error_code DirectorySearch::Open(const std::u16string& dir) {
  Close();
  std::wstring path;
  if (auto ec = win32::PrefixedFullPath(dir.empty() ? u"\\" : dir, path)) return ec;
  win32::OpenedFolder f;
  if (auto ec = win32::OpenFolderHandle(path, false, true, f)) return ec;
  return impl_->Start(f, std::move(path));
}

std::error_code DirectorySearch::OpenChild(const Folder& parent, std::u16string_view name, uint64_t inode) {
  Close();
  std::wstring path = win32::Below(win32::ToW(parent.path_), name);
  win32::OpenedFolder f;
  if (auto ec = win32::OpenFolderHandle(path, true, false, f)) return ec;
  return impl_->Start(f, std::move(path));
}

bool DirectorySearch::Next() {
  Impl& m = *impl_;
  m.atEntry = false;
  if (m.find == INVALID_HANDLE_VALUE) return false;
  for (;;) {
    if (m.first) {
      m.first = false;
    } else if (!FindNextFileW(m.find, &m.fd)) {
      if (GetLastError() != ERROR_NO_MORE_FILES) m.error = LastError();
      m.EndSearch();
      return false;
    }
    if (win32::IsDotEntry(m.fd.cFileName)) continue;
    m.name.assign(reinterpret_cast<const char16_t*>(m.fd.cFileName));
    m.dataLoaded = false;
    m.atEntry = true;
    return true;
  }
}

std::error_code DirectorySearch::Error() const { return impl_->error; }

void DirectorySearch::Close() {
  impl_->EndSearch();
  impl_->error.clear();
  impl_->dir.Close();
}

const Folder& DirectorySearch::Dir() const { return impl_->dir; }

Folder DirectorySearch::TakeDir() {
  impl_->EndSearch();
  return std::move(impl_->dir);
}

DirectoryId DirectorySearch::Identity() const { return {impl_->dir.device_, impl_->index}; }
const std::u16string& DirectorySearch::Name() const { return impl_->name; }

bool DirectorySearch::IsDirectory() { return impl_->atEntry && (impl_->fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY); }

bool DirectorySearch::IsLink() const {
  return impl_->atEntry && win32::IsLink(impl_->fd.dwFileAttributes, impl_->fd.dwReserved0);
}

bool DirectorySearch::IsHidden() const { return impl_->atEntry && (impl_->fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN); }

bool DirectorySearch::IsRegular() const {
  return impl_->atEntry &&
         !(impl_->fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool DirectorySearch::IsSystem() { return impl_->atEntry && (impl_->fd.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM); }

const TFindData& DirectorySearch::Data() {
  Impl& m = *impl_;
  if (!m.dataLoaded) {
    win32::FromFindData(m.fd, m.data);
    m.dataLoaded = true;
  }
  return m.data;
}

}  // namespace kx::platform
