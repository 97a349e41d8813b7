// Saving files on Windows. A file is replaced through a temporary file in its folder
// (ReplaceFileW keeps the old file's attributes, security, creation time and short name), so
// that a failed save leaves the old one as it was; where replacing would change what the user
// sees or is not possible, the file keeps its place and the finished content is written over
// it once its room is reserved.
#include "platform/output_file.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/memory_content.h"
#include "platform/win32/interrupt_cleanup.h"
#include "platform/win32/long_path.h"
#include "platform/win32/save_target.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {
namespace {

using win32::UniqueHandle;

constexpr size_t kFlushSize = size_t(1) << 18;  // 256 KiB gathered per write
constexpr size_t kMaxTempBase = 128;            // units of the name kept in the temporary name
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kErrorUnableToMoveReplacement = 1176;  // the replaced file is gone already

std::error_code WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, data.data(), DWORD(std::min<size_t>(data.size(), 1u << 30)), &n, nullptr)) return LastError();
    data.remove_prefix(n);
  }
  return {};
}

// Six characters that make a temporary name unlikely to be taken.
std::wstring RandomSuffix() {
  static uint64_t state = [] {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return uint64_t(t.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ 0x9E3779B97F4A7C15ull;
  }();
  std::wstring s(6, L'0');
  for (wchar_t& c : s) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = L"abcdefghijklmnopqrstuvwxyz0123456789"[state % 36];
  }
  return s;
}

// A scanner or indexer may hold a file just written for a moment: such refusals are tried
// again a few times before they count.
template <class F>
bool Retrying(F&& step) {
  for (int attempt = 0;; ++attempt) {
    if (step()) return true;
    DWORD e = GetLastError();
    if (attempt == 4 || (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED)) return false;
    Sleep(DWORD(10 << attempt));
    SetLastError(e);
  }
}

}  // namespace

struct OutputFile::Impl {
  UniqueHandle file;           // where the text goes: the temporary file, or a device
  UniqueHandle inPlaceTarget;  // in place: the target, whose content the new one replaces at Commit
  bool inPlace = false;        // the target keeps its place: the new content is written over it
  bool createTarget = false;   // in place through a dangling link: the file it names is made at Commit
  bool inMemory = false;       // in place where no temporary file can be made: gathered in `memory`
  bool open = false;
  bool seekable = true;
  uint64_t position = 0;       // of the next byte of `buffer` in the new content
  bool replaces = false;       // the temporary file takes the place of an existing file
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;  // of the temporary file
  std::wstring target, temp;
  std::string buffer;
  MemoryContent memory;
  win32::TempFileGuard guard;  // removes `temp` if the run is interrupted

  std::error_code Flush() {
    std::error_code ec = inMemory ? memory.WriteAt(position, buffer) : WriteAll(file.Get(), buffer);
    position += buffer.size();
    buffer.clear();
    return ec;
  }

  // The target keeps its place: the new content is built in a temporary file (beside the
  // target, else in the temporary folder) that is gone once closed, or in memory where none
  // can be made, and written over the target at Commit.
  void BuildInPlace() {
    inPlace = open = true;
    const size_t slash = target.rfind(L'\\');
    std::wstring folders[2] = {target.substr(0, slash + 1), {}};
    std::wstring tempFolder(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(DWORD(tempFolder.size()), tempFolder.data());
    if (n > 0 && n < tempFolder.size()) folders[1] = tempFolder.substr(0, n);
    for (const std::wstring& folder : folders) {
      if (folder.empty()) continue;
      for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = folder + L".kx-save." + RandomSuffix();
        file = UniqueHandle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file.Valid()) return;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
      }
    }
    inMemory = true;
  }

  // Writes the bytes [from, to) of the new content (`memory`, or the file `file`) into the
  // target at the same place.
  std::error_code CopyRange(uint64_t from, uint64_t to) {
    const HANDLE into = inPlaceTarget.Get();
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(from);
    if (!SetFilePointerEx(into, at, nullptr, FILE_BEGIN)) return LastError();
    if (inMemory) return WriteAll(into, std::string_view(memory.Bytes()).substr(size_t(from), size_t(to - from)));
    if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN)) return LastError();
    std::string chunk(size_t(1) << 18, '\0');
    while (from < to) {
      DWORD got = 0;
      if (!ReadFile(file.Get(), chunk.data(), DWORD(std::min<uint64_t>(chunk.size(), to - from)), &got, nullptr))
        return LastError();
      if (got == 0) return std::make_error_code(std::errc::io_error);  // the content shrank under us
      if (auto ec = WriteAll(into, std::string_view(chunk.data(), got))) return ec;
      from += got;
    }
    return {};
  }

  // Replaces the content of `inPlaceTarget` by the new one so that the old content stays whole
  // until the new one is certain to fit: the room it needs is reserved first (a refusal leaves
  // the file as it was), it is written over the old, and cut to length last. Where the file
  // system takes no reservation the part past the old end is written first, and taken back
  // when it does not fit.
  std::error_code WriteOverTarget() {
    const HANDLE to = inPlaceTarget.Get();
    LARGE_INTEGER oldSize, newSize;
    if (!GetFileSizeEx(to, &oldSize)) return LastError();
    if (inMemory)
      newSize.QuadPart = LONGLONG(memory.Bytes().size());
    else if (!GetFileSizeEx(file.Get(), &newSize))
      return LastError();
    uint64_t overwrite = uint64_t(newSize.QuadPart);
    if (newSize.QuadPart > oldSize.QuadPart) {
      FILE_ALLOCATION_INFO room;
      room.AllocationSize = newSize;  // never below the size: that would cut the file
      if (!SetFileInformationByHandle(to, FileAllocationInfo, &room, sizeof room)) {
        const DWORD e = GetLastError();
        if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) return LastError();
        if (auto ec = CopyRange(uint64_t(oldSize.QuadPart), uint64_t(newSize.QuadPart))) {
          if (SetFilePointerEx(to, oldSize, nullptr, FILE_BEGIN)) SetEndOfFile(to);
          return ec;
        }
        overwrite = uint64_t(oldSize.QuadPart);
      }
    }
    if (auto ec = CopyRange(0, overwrite)) return ec;
    if (!SetFilePointerEx(to, newSize, nullptr, FILE_BEGIN) || !SetEndOfFile(to)) return LastError();
    return {};
  }

  // Writes the new content into the target, which a dangling link's save makes only now (and
  // removes again when the write fails): a failed save leaves nothing new.
  std::error_code WriteInPlace() {
    bool created = false;
    if (createTarget) {
      inPlaceTarget = UniqueHandle(CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!inPlaceTarget.Valid()) return LastError();
      created = GetLastError() != ERROR_ALREADY_EXISTS;
    }
    std::error_code ec = WriteOverTarget();
    if (ec && created) {
      FILE_DISPOSITION_INFO gone{TRUE};
      SetFileInformationByHandle(inPlaceTarget.Get(), FileDispositionInfo, &gone, sizeof gone);
    }
    if (!CloseHandle(inPlaceTarget.Release()) && !ec) ec = LastError();
    return ec;
  }

  // Creates the temporary file beside the target.
  std::error_code CreateTemp() {
    const size_t slash = target.rfind(L'\\');
    const std::wstring folder = target.substr(0, slash + 1);
    const std::wstring base = target.substr(slash + 1);
    if (base.empty()) return std::make_error_code(std::errc::is_a_directory);  // "name\"
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = folder + L"." + base.substr(0, kMaxTempBase) + L"." + RandomSuffix();
      file = UniqueHandle(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, attributes, nullptr));
      if (file.Valid()) {
        guard.Guard(temp);
        open = true;
        return {};
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    std::error_code ec = LastError();
    temp.clear();
    return ec;
  }

  void Clear() {
    file.Reset();
    inPlaceTarget.Reset();
    seekable = true;
    position = 0;
    if (!temp.empty()) DeleteFileW(temp.c_str());
    guard.Release();  // after the file is gone: an interruption between removes it
    temp.clear();
    target.clear();
    buffer.clear();
    memory.Clear();
    open = inPlace = createTarget = inMemory = replaces = false;
    attributes = FILE_ATTRIBUTE_NORMAL;
  }
};

OutputFile::OutputFile() : impl_(std::make_unique<Impl>()) {}
OutputFile::~OutputFile() { Abandon(); }

std::error_code OutputFile::Open(const std::u16string& path, Access use) {
  Abandon();
  Impl& m = *impl_;
  const bool random = use == Access::Random;
  const auto device = [&m, random](UniqueHandle h) {
    if (random) return std::make_error_code(std::errc::invalid_seek);
    m.seekable = false;
    m.file = std::move(h);
    m.open = m.file.Valid();
    return m.open ? std::error_code() : LastError();
  };
  if (auto ec = win32::AbsoluteSysPath(path, m.target)) return ec;
  // A device ("nul", "con", a pipe) is written into, never replaced nor cut.
  if (win32::IsDevicePath(m.target))
    return device(UniqueHandle(CreateFileW(m.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  UniqueHandle named;
  DWORD a = win32::ProbeSaveTarget(m.target, named);
  if (a == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
    // A link: the file it names gets the text and the link stays.
    if (!named.Valid()) {
      DWORD e = GetLastError();
      // A dangling link: the file it names is made through it, once the new content is whole.
      if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
        m.createTarget = true;
        m.BuildInPlace();
        return {};
      }
      return LastError();  // links in a loop: errc::too_many_symbolic_link_levels
    }
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetFinalPathNameByHandleW(named.Get(), final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
      if (n == 0) return LastError();
      bool fits = n < final.size();
      final.resize(n);  // too small: n counts the terminator
      if (fits) break;
    }
    named.Reset();
    m.target = std::move(final);
    a = GetFileAttributesW(m.target.c_str());
  }
  const bool exists = a != INVALID_FILE_ATTRIBUTES;
  if (exists && (a & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::is_a_directory);
  if (exists) {
    // A file the user may not write is refused as a plain save would refuse it (the
    // read-only attribute is asked itself: it binds administrators too, and Wine run by root
    // would open the file anyway).
    if (a & FILE_ATTRIBUTE_READONLY) return std::make_error_code(std::errc::permission_denied);
    UniqueHandle h(CreateFileW(m.target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h.Valid()) return LastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h.Get()) != FILE_TYPE_DISK) return device(std::move(h));
    if (!GetFileInformationByHandle(h.Get(), &info)) return LastError();
    // Written in place: a file of several names (a rename would split them), and one that
    // may not be removed (another program holds it without sharing that, or the user may
    // write it but not remove it), which the replacement would have to remove.
    UniqueHandle removable(CreateFileW(m.target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (info.nNumberOfLinks > 1 || !removable.Valid()) {
      m.inPlaceTarget = std::move(h);
      m.BuildInPlace();
      return {};
    }
    m.replaces = true;
    // ReplaceFileW keeps the old file's security, creation time and streams; these attributes
    // the new file gets itself (the replacement is not documented to carry them over, and
    // Wine's does not).
    m.attributes = (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
                   FILE_ATTRIBUTE_ARCHIVE;
  }
  if (std::error_code ec = m.CreateTemp()) {
    // A folder that takes no new file still lets a plain save write a file the user may
    // write: in place.
    if (exists && ec == std::errc::permission_denied) {
      m.inPlaceTarget = UniqueHandle(CreateFileW(m.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (m.inPlaceTarget.Valid()) {
        m.BuildInPlace();
        return {};
      }
      ec = LastError();
    }
    m.Clear();
    return ec;
  }
  return {};
}

std::error_code OutputFile::Write(std::string_view data) {
  Impl& m = *impl_;
  if (!m.open) return std::make_error_code(std::errc::bad_file_descriptor);
  m.buffer.append(data);
  return m.buffer.size() < kFlushSize ? std::error_code() : m.Flush();
}

std::error_code OutputFile::Seek(uint64_t offset) {
  Impl& m = *impl_;
  if (!m.open) return std::make_error_code(std::errc::bad_file_descriptor);
  if (!m.seekable || offset > uint64_t(INT64_MAX)) return std::make_error_code(std::errc::invalid_seek);
  if (auto ec = m.Flush()) return ec;
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(offset);
  if (!m.inMemory && !SetFilePointerEx(m.file.Get(), to, nullptr, FILE_BEGIN)) return LastError();
  m.position = offset;
  return {};
}

uint64_t OutputFile::Tell() const { return impl_->position + impl_->buffer.size(); }

std::error_code OutputFile::Commit() {
  Impl& m = *impl_;
  if (!m.open) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code ec = m.Flush();
  if (!ec && m.inPlace) ec = m.WriteInPlace();
  m.file.Reset();
  if (!ec && !m.temp.empty()) {
    const wchar_t* target = m.target.c_str();
    const wchar_t* temp = m.temp.c_str();
    bool done = Retrying([&] {
      if (!m.replaces) return MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING) != 0;
      if (ReplaceFileW(target, temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                       nullptr))
        return true;
      // The old file is gone already (removed meanwhile, or by the replacement itself): the
      // new one takes its name.
      DWORD e = GetLastError();
      if (e != kErrorUnableToMoveReplacement && e != ERROR_FILE_NOT_FOUND) return false;
      return MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING) != 0;
    });
    if (done)
      m.temp.clear();
    else
      ec = LastError();
  }
  m.Clear();  // removes the temporary file when it did not take the target's place
  return ec;
}

void OutputFile::Abandon() { impl_->Clear(); }

}  // namespace kx::platform
