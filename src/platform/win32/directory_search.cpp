// Directory listing on Windows: the entries are read through the handle the folder is held
// by (GetFileInformationByHandleEx), so each folder is opened once, and every record carries
// the entry's complete find data. Where a file system answers neither directory class, the
// folder's path is searched instead (FindFirstFileExW).
#include "platform/directory_search.h"

#include <cstddef>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/win32/find_data.h"
#include "platform/win32/folder_handle.h"
#include "platform/win32/information_query.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {

namespace {
constexpr uint64_t kUnidentified = ~uint64_t(0);  // no volume serial (32 bits) is this
// EntryInode of an entry that shows a reparse point: the folder's identity is asked on opening.
constexpr uint64_t kReparseEntry = 1;

// Both record layouts share everything up to the reparse tag (EaSize); they differ in the
// short name, which only the second carries and which the system must look up per entry.
static_assert(offsetof(FILE_FULL_DIR_INFO, EaSize) == offsetof(FILE_ID_BOTH_DIR_INFO, EaSize));
static_assert(offsetof(FILE_FULL_DIR_INFO, FileAttributes) == offsetof(FILE_ID_BOTH_DIR_INFO, FileAttributes));
static_assert(offsetof(FILE_FULL_DIR_INFO, FileNameLength) == offsetof(FILE_ID_BOTH_DIR_INFO, FileNameLength));

// Where a folder's entries come from, tried in this order: the records without short names
// (unless short names are wanted), those with them, and a search of the folder's path when
// the file system refuses both classes (FileFullDirectoryInfo is known from Windows 8 on,
// and a redirector may answer neither).
enum class Source { kFull, kBoth, kFind };
}  // namespace

struct FolderCapture::Impl {
  Folder dir;
  uint64_t index = 0;
  Source source = Source::kFull;    // of the records kept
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
  Source source = Source::kFull;
  // One read fills the buffer with many records (as a large fetch of the directory search).
  static constexpr DWORD kBufSize = 64 * 1024;
  std::unique_ptr<uint64_t[]> buf = std::make_unique<uint64_t[]>(kBufSize / sizeof(uint64_t));
  const char* next = nullptr;  // the next record in the buffer, or null
  bool more = false;           // the system may have further records
  // Records the current source met ("." and ".." included), and how many records a source
  // that took over after a refusal, and so reads the folder from its start, still has to pass.
  size_t seen = 0, skip = 0;
  bool restart = false;  // the next read of a directory class starts the folder over
  HANDLE find = INVALID_HANDLE_VALUE;  // the search of Source::kFind
  bool foundPending = false;           // its first record is not taken yet
  WIN32_FIND_DATAW found;
  // The current record.
  const FILE_FULL_DIR_INFO* entry = nullptr;  // of a directory class
  bool current = false;
  DWORD attributes = 0, tag = 0;
  const wchar_t* entryName = nullptr;
  size_t nameLength = 0;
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
    source = shortNames ? Source::kBoth : Source::kFull;
    next = nullptr;
    more = true;
    seen = skip = 0;
    restart = false;
    current = false;
    entries = 0;
  }

  // Moves to the next record of the folder; false at its end, on a read error, or where a
  // capture stops.
  bool Advance() {
    for (;;) {
      if (source == Source::kFind) return AdvanceFound();
      if (next) {
        entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(next);
        next = entry->NextEntryOffset ? next + entry->NextEntryOffset : nullptr;
        attributes = entry->FileAttributes;
        tag = entry->EaSize;  // for a reparse point its tag
        entryName = source == Source::kBoth ? reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entry)->FileName
                                            : entry->FileName;
        nameLength = entry->FileNameLength / sizeof(wchar_t);
        return true;
      }
      if (!more || !Read()) return false;
    }
  }

  // The next batch of records: from a capture being replayed, else from the system; false
  // where a capture stops. A capture keeps records of a directory class only: it stops
  // before its limit is passed and where the class is refused (the search that adopts it
  // meets the refusal again and falls back from there).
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
    if (!capture) {
      ReadFromSystem();
      return true;
    }
    if (capture->bytes >= captureLimit) return false;
    const Source before = source;
    ReadFromSystem();
    if (source != before) return false;
    if (next) {
      capture->blocks.emplace_back(next, BatchSize(next, source == Source::kBoth));
      capture->bytes += capture->blocks.back().size();
    } else {
      capture->ended = true;
      capture->error = error;
    }
    return true;
  }

  // The next batch of records from the system, the end of the folder, or another source.
  void ReadFromSystem() {
    const FILE_INFO_BY_HANDLE_CLASS cls =
        source == Source::kBoth ? (restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo)
                                : (restart ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo);
    if (win32::QueryInformation(Handle(), cls, buf.get(), kBufSize)) {
      next = reinterpret_cast<const char*>(buf.get());
      restart = false;
      return;
    }
    const DWORD e = GetLastError();
    if (win32::IsClassRefused(e)) return FallBack();
    // A root folder has no "." and ".." entries: an empty one has nothing to find.
    if (e != ERROR_NO_MORE_FILES && e != ERROR_FILE_NOT_FOUND) error = LastError();
    more = false;
  }

  // The source refused its class: the next one reads the folder from its start and passes
  // over what was given out already (by the sources before, when this one refused amid its
  // passing over).
  void FallBack() {
    skip += seen;
    seen = 0;
    if (source == Source::kFull) {
      source = Source::kBoth;
      restart = skip > 0;
      return;
    }
    source = Source::kFind;
    const std::wstring pattern = win32::Below(win32::ToW(dir.path_), u"*");
    find = FindFirstFileExW(pattern.c_str(), shortNames ? FindExInfoStandard : FindExInfoBasic, &found,
                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    foundPending = find != INVALID_HANDLE_VALUE;
    if (!foundPending) EndFind(GetLastError());
  }

  bool AdvanceFound() {
    if (find == INVALID_HANDLE_VALUE) return false;
    if (foundPending) {
      foundPending = false;
    } else if (!FindNextFileW(find, &found)) {
      EndFind(GetLastError());
      return false;
    }
    attributes = found.dwFileAttributes;
    tag = found.dwReserved0;
    entryName = found.cFileName;
    nameLength = wcslen(found.cFileName);
    return true;
  }

  void EndFind(DWORD e) {
    if (e != ERROR_NO_MORE_FILES && e != ERROR_FILE_NOT_FOUND) error = LastError();
    CloseFind();
  }

  void CloseFind() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    find = INVALID_HANDLE_VALUE;
  }

  void LoadData() {
    if (source == Source::kFind) {
      win32::FromFindData(found, data);  // with short names only where asked for them
      return;
    }
    const FILE_FULL_DIR_INFO& e = *entry;
    data.Attributes = e.FileAttributes;
    data.CreationTime = uint64_t(e.CreationTime.QuadPart);
    data.LastAccessTime = uint64_t(e.LastAccessTime.QuadPart);
    data.LastWriteTime = uint64_t(e.LastWriteTime.QuadPart);
    data.SizeHigh = DWORD(uint64_t(e.EndOfFile.QuadPart) >> 32);
    data.SizeLow = DWORD(uint64_t(e.EndOfFile.QuadPart));
    data.Name = name;
    if (source == Source::kBoth && shortNames) {  // (also read where the short form is refused)
      const auto& b = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO&>(e);
      data.ShortName.assign(reinterpret_cast<const char16_t*>(b.ShortName), size_t(b.ShortNameLength) / 2);
    } else {
      data.ShortName.clear();
    }
  }

  void EndSearch() {
    current = false;
    next = nullptr;
    more = false;
    CloseFind();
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
// OpenFolderHandle). What the listing tells is whether the entry is a reparse point.
uint64_t DirectorySearch::EntryInode() const {
  return impl_->current && (impl_->attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? kReparseEntry : 0;
}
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
  const unsigned how = win32::kNoLink | win32::kList | (inode == kReparseEntry ? unsigned(win32::kReparseEntry) : 0u);
  if (auto ec = win32::OpenFolderHandle(path, how, f)) return ec;
  impl_->Start(f, std::move(path));
  return {};
}

bool DirectorySearch::Next() {
  Impl& m = *impl_;
  m.current = false;
  for (;;) {
    if (!m.Advance()) {
      m.EndSearch();
      return false;
    }
    ++m.seen;
    if (m.skip) {
      --m.skip;
      continue;
    }
    const wchar_t* n = m.entryName;
    const size_t len = m.nameLength;
    if (n[0] == L'.' && (len == 1 || (len == 2 && n[1] == L'.'))) continue;
    m.name.assign(reinterpret_cast<const char16_t*>(n), len);
    ++m.entries;
    m.dataLoaded = false;
    m.current = true;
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

bool DirectorySearch::IsDirectory() { return impl_->current && (impl_->attributes & FILE_ATTRIBUTE_DIRECTORY); }

bool DirectorySearch::IsLink() const { return impl_->current && win32::IsLink(impl_->attributes, impl_->tag); }

bool DirectorySearch::IsHidden() const { return impl_->current && (impl_->attributes & FILE_ATTRIBUTE_HIDDEN); }

bool DirectorySearch::IsRegular() const {
  return impl_->current &&
         !(impl_->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool DirectorySearch::IsSystem() { return impl_->current && (impl_->attributes & FILE_ATTRIBUTE_SYSTEM); }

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
  impl_->capture->source = impl_->source;
}

FolderCapture DirectorySearch::TakeCapture() {
  Impl& m = *impl_;
  FolderCapture out;
  out.impl_ = std::move(m.capture);
  if (!out.impl_) {
    out.impl_ = std::make_unique<FolderCapture::Impl>();
    out.impl_->source = m.source;
  }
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
  m.source = m.replay->source;
  m.error.clear();
  m.entry = nullptr;
  m.next = nullptr;
  m.more = true;
  m.seen = m.skip = 0;
  m.restart = false;
  m.current = false;
  m.entries = 0;
}

}  // namespace kx::platform
