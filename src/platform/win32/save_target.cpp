// What a save asks of its target, with the dangling link a test sets.
#include "platform/win32/save_target.h"

#include <atomic>

namespace kx::platform::win32 {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path a test makes a dangling link of; it stays set while saves run.
std::atomic<const wchar_t*> danglingLink{nullptr};

}  // namespace

DWORD ProbeSaveTarget(const std::wstring& path, UniqueHandle& named) {
  named.Reset();
  if (const wchar_t* link = danglingLink.load(); link && path == link) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // of opening what it names
    return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
  }
  const DWORD a = GetFileAttributesW(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) && !(a & FILE_ATTRIBUTE_DIRECTORY))
    named = UniqueHandle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  return a;
}

// The test hook (declared in tests/platform/win32/dangling_link.h): from now on `path` (as
// a save makes it absolute; null: none) answers as a link whose file is missing.
void AnswerAsDanglingLink(const wchar_t* path) { danglingLink.store(path); }

}  // namespace kx::platform::win32
