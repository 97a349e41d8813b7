// Directory listing on Windows: the entries are read through the handle the folder is held
// by (GetFileInformationByHandleEx), so each folder is opened once, and every record carries
// the entry's complete find data.
#include "platform/directory_search.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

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

struct FolderCapture::Impl {
  Folder dir;
  uint64_t index = 0;
  bool withShortNames = false;
  std::vector<std::string> blocks;  // batches of records as read
  size_t bytes = 0;
  bool ended = false;     // the folder's end or a read error was reached
  std::error_code error;  // that error
};

FolderCapture::FolderCapture() = default;
FolderCapture::~FolderCapture() = default;
FolderCapture::FolderCapture(FolderCapture&&) noexcept = default;
FolderCapture& FolderCapture::operator=(FolderCapture&&) noexcept = default;
bool FolderCapture::Opened() const { return impl_ && impl_->dir.IsOpen(); }
const Folder& FolderCapture::Dir() const { return impl_->dir; }
size_t FolderCapture::Bytes() const { return impl_ ? impl_->bytes : 0; }

namespace {
// The bytes a batch of records fills: up to the end of its last record.
size_t BatchSize(const char* batch, bool withShortNames) {
  const char* p = batch;
  for (;;) {
    const auto* e = reinterpret_cast<const FILE_FULL_DIR_INFO*>(p);
    if (!e->NextEntryOffset) {
      size_t head = withShortNames ? offsetof(FILE_ID_BOTH_DIR_INFO, FileName) : offsetof(FILE_FULL_DIR_INFO, FileName);
      return size_t(p - batch) + head + e->FileNameLength;
    }
    p += e->NextEntryOffset;
  }
}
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
  uint32_t entries = 0;   // returned from this folder
  std::unique_ptr<FolderCapture::Impl> capture;  // being kept
  size_t captureLimit = 0;
  std::unique_ptr<FolderCapture::Impl> replay;  // adopted
  size_t replayBlock = 0;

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
    entries = 0;
  }

  // The next batch of records; false at the end of the folder, on a read error, or where a
  // capture stops.
  bool Read() {
    if (replay) {
      if (replayBlock < replay->blocks.size()) {
        next = replay->blocks[replayBlock++].data();
        return true;
      }
      if (replay->ended) {
        error = replay->error;
        more = false;
        return false;
      }
    }
    if (capture && capture->bytes >= captureLimit) return false;
    if (!ReadFromSystem()) {
      if (capture) {
        capture->ended = true;
        capture->error = error;
      }
      return false;
    }
    if (capture) {
      capture->withShortNames = withShortNames;
      capture->blocks.emplace_back(next, BatchSize(next, withShortNames));
      capture->bytes += capture->blocks.back().size();
    }
    return true;
  }

  bool ReadFromSystem() {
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

  void EndReading() {
    EndSearch();
    capture.reset();
    replay.reset();
    replayBlock = 0;
  }
};

DirectorySearch::DirectorySearch() : impl_(std::make_unique<Impl>()) {}
DirectorySearch::~DirectorySearch() { Close(); }

void DirectorySearch::SetShortNames(bool on) { impl_->shortNames = on; }

// The listing gives no file index that identifies a folder (Windows 7 has none in the short
// form): the folder's identity is asked when it is opened, where it is needed (see
// OpenFolderHandle).
uint64_t DirectorySearch::EntryInode() const { return 0; }
uint32_t DirectorySearch::Ordinal() const { return impl_->entries - 1; }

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
    ++m.entries;
    m.dataLoaded = false;
    return true;
  }
}

std::error_code DirectorySearch::Error() const { return impl_->error; }

void DirectorySearch::Close() {
  impl_->EndReading();
  impl_->error.clear();
  impl_->dir.Close();
}

const Folder& DirectorySearch::Dir() const { return impl_->dir; }

Folder DirectorySearch::TakeDir() {
  impl_->EndReading();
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

// ---------------------------------------------------------------- reading ahead

void DirectorySearch::Capture(size_t maxBytes) {
  impl_->capture = std::make_unique<FolderCapture::Impl>();
  impl_->captureLimit = maxBytes;
}

FolderCapture DirectorySearch::TakeCapture() {
  Impl& m = *impl_;
  FolderCapture out;
  out.impl_ = std::move(m.capture);
  if (!out.impl_) out.impl_ = std::make_unique<FolderCapture::Impl>();
  out.impl_->withShortNames = m.withShortNames;
  out.impl_->dir = std::move(m.dir);
  out.impl_->index = m.index;
  Close();
  return out;
}

void DirectorySearch::Adopt(FolderCapture&& capture) {
  Close();
  Impl& m = *impl_;
  m.replay = std::move(capture.impl_);
  m.dir = std::move(m.replay->dir);
  m.index = m.replay->index;
  m.withShortNames = m.replay->withShortNames;
  m.error.clear();
  m.entry = nullptr;
  m.next = nullptr;
  m.more = true;
  m.first = m.replay->blocks.empty();
  m.entries = 0;
}

}  // namespace kx::platform
