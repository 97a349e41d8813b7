// Directory listing on Windows: the entries are read through the handle the folder is held
// by (GetFileInformationByHandleEx), so each folder is opened once, and every record carries
// the entry's complete find data.
#include "platform/directory_search.h"

#include <atomic>
#include <cstddef>

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/win32/find_data.h"
#include "platform/win32/folder_handle.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {

namespace {
constexpr uint64_t kUnidentified = ~uint64_t(0);  // no volume serial (32 bits) is this

// Both record layouts share everything up to the reparse tag (EaSize); they differ in the
// short name, which only the second carries and which the system must look up per entry.
static_assert(offsetof(FILE_FULL_DIR_INFO, EaSize) == offsetof(FILE_ID_BOTH_DIR_INFO, EaSize));
static_assert(offsetof(FILE_FULL_DIR_INFO, FileAttributes) == offsetof(FILE_ID_BOTH_DIR_INFO, FileAttributes));
static_assert(offsetof(FILE_FULL_DIR_INFO, FileNameLength) == offsetof(FILE_ID_BOTH_DIR_INFO, FileNameLength));

// FileFullDirectoryInfo is known from Windows 8 on; before, the records with short names are
// all there is. Set once a system refuses the short form.
std::atomic<bool> fullFormRefused{false};
}  // namespace

struct DirectorySearch::Impl {
  Folder dir;  // the folder listed: its entries are read through this handle
  uint64_t index = 0;
  bool shortNames = true;
  bool withShortNames = false;  // the records read carry short names (FILE_ID_BOTH_DIR_INFO)
  // One read fills the buffer with many records (as a large fetch of the directory search).
  static constexpr DWORD kBufSize = 64 * 1024;
  std::unique_ptr<uint64_t[]> buf = std::make_unique<uint64_t[]>(kBufSize / sizeof(uint64_t));
  const FILE_FULL_DIR_INFO* entry = nullptr;  // the current record
  const char* next = nullptr;                 // the record after it in the buffer, or null
  bool more = false;                          // the system may have further records
  bool first = false;                         // no record read from this folder yet
  std::u16string name;
  TFindData data;
  bool dataLoaded = false;
  std::error_code error;  // of the last read

  HANDLE Handle() const { return reinterpret_cast<HANDLE>(dir.handle_); }

  // Takes over the opened folder.
  void Start(win32::OpenedFolder& f, std::wstring path) {
    dir.handle_ = reinterpret_cast<intptr_t>(f.handle.Release());
    dir.serial_ = Folder::NextSerial();
    // A folder without identity (neither the start nor a reparse point) is met once in any
    // walk: none of the folders entered leads to it but its parent. Its serial sets it apart.
    dir.device_ = f.identified ? f.volume : kUnidentified;
    index = f.identified ? f.index : dir.serial_;
    dir.path_ = win32::U(path);
    error.clear();
    entry = nullptr;
    next = nullptr;
    more = first = true;
  }

  // The next batch of records; false at the end of the folder or on a read error.
  bool Read() {
    for (;;) {
      if (first) withShortNames = shortNames || fullFormRefused.load(std::memory_order_relaxed);
      const FILE_INFO_BY_HANDLE_CLASS cls = withShortNames ? FileIdBothDirectoryInfo : FileFullDirectoryInfo;
      if (GetFileInformationByHandleEx(Handle(), cls, buf.get(), kBufSize)) break;
      const DWORD e = GetLastError();
      if (first && !withShortNames && (e == ERROR_INVALID_PARAMETER || e == ERROR_CALL_NOT_IMPLEMENTED)) {
        fullFormRefused.store(true, std::memory_order_relaxed);
        withShortNames = true;
        continue;
      }
      // A root folder has no "." and ".." entries: an empty one has nothing to find.
      if (e != ERROR_NO_MORE_FILES && e != ERROR_FILE_NOT_FOUND) error = LastError();
      more = false;
      return false;
    }
    first = false;
    next = reinterpret_cast<const char*>(buf.get());
    return true;
  }

  const wchar_t* EntryName() const {
    return withShortNames ? reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entry)->FileName : entry->FileName;
  }

  void LoadData() {
    const FILE_FULL_DIR_INFO& e = *entry;
    data.Attributes = e.FileAttributes;
    data.CreationTime = uint64_t(e.CreationTime.QuadPart);
    data.LastAccessTime = uint64_t(e.LastAccessTime.QuadPart);
    data.LastWriteTime = uint64_t(e.LastWriteTime.QuadPart);
    data.SizeHigh = DWORD(uint64_t(e.EndOfFile.QuadPart) >> 32);
    data.SizeLow = DWORD(uint64_t(e.EndOfFile.QuadPart));
    data.Name = name;
    if (withShortNames) {
      const auto& b = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO&>(e);
      data.ShortName.assign(reinterpret_cast<const char16_t*>(b.ShortName), size_t(b.ShortNameLength) / 2);
    } else {
      data.ShortName.clear();
    }
  }

  void EndSearch() {
    entry = nullptr;
    next = nullptr;
    more = false;
  }
};

DirectorySearch::DirectorySearch() : impl_(std::make_unique<Impl>()) {}
DirectorySearch::~DirectorySearch() { Close(); }

void DirectorySearch::SetShortNames(bool on) { impl_->shortNames = on; }

// The listing gives no file index that identifies a folder (Windows 7 has none in the short
// form): the folder's identity is asked when it is opened, where it is needed (see
// OpenFolderHandle).
uint64_t DirectorySearch::EntryInode() const { return 0; }

std::error_code DirectorySearch::Open(const std::u16string& dir) {
  Close();
  std::wstring path;
  if (auto ec = win32::PrefixedFullPath(dir.empty() ? u"\\" : dir, path)) return ec;
  win32::OpenedFolder f;
  if (auto ec = win32::OpenFolderHandle(path, win32::kIdentify | win32::kList, f)) return ec;
  impl_->Start(f, std::move(path));
  return {};
}

std::error_code DirectorySearch::OpenChild(const Folder& parent, std::u16string_view name, uint64_t inode) {
  Close();
  std::wstring path = win32::Below(win32::ToW(parent.path_), name);
  win32::OpenedFolder f;
  if (auto ec = win32::OpenFolderHandle(path, win32::kNoLink | win32::kList, f)) return ec;
  impl_->Start(f, std::move(path));
  return {};
}

bool DirectorySearch::Next() {
  Impl& m = *impl_;
  m.entry = nullptr;
  for (;;) {
    if (!m.next && !(m.more && m.Read())) {
      m.EndSearch();
      return false;
    }
    m.entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(m.next);
    m.next = m.entry->NextEntryOffset ? m.next + m.entry->NextEntryOffset : nullptr;
    const wchar_t* n = m.EntryName();
    const size_t len = m.entry->FileNameLength / sizeof(wchar_t);
    if (n[0] == L'.' && (len == 1 || (len == 2 && n[1] == L'.'))) continue;
    m.name.assign(reinterpret_cast<const char16_t*>(n), len);
    m.dataLoaded = false;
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

bool DirectorySearch::IsDirectory() { return impl_->entry && (impl_->entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY); }

// For a reparse point the record's EaSize field holds its tag.
bool DirectorySearch::IsLink() const {
  return impl_->entry && win32::IsLink(impl_->entry->FileAttributes, impl_->entry->EaSize);
}

bool DirectorySearch::IsHidden() const { return impl_->entry && (impl_->entry->FileAttributes & FILE_ATTRIBUTE_HIDDEN); }

bool DirectorySearch::IsRegular() const {
  return impl_->entry && !(impl_->entry->FileAttributes &
                           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool DirectorySearch::IsSystem() { return impl_->entry && (impl_->entry->FileAttributes & FILE_ATTRIBUTE_SYSTEM); }

const TFindData& DirectorySearch::Data() {
  Impl& m = *impl_;
  if (!m.dataLoaded) {
    m.LoadData();
    m.dataLoaded = true;
  }
  return m.data;
}

}  // namespace kx::platform
