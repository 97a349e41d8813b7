// Questions by information class, with the refusals a test sets.
#include "platform/win32/information_query.h"

#include <atomic>

namespace kx::platform::win32 {

namespace {

// Per class: the error a test makes it refused with (0: answered), and how many questions
// are still answered before that. Atomic: walks may ask from several threads.
constexpr int kClasses = 64;
std::atomic<DWORD> refusedWith[kClasses];
std::atomic<long> answeredBefore[kClasses];
std::atomic<bool> anyRefused{false};

// A class that starts a directory over is the directory class itself to a file system.
FILE_INFO_BY_HANDLE_CLASS Unrestarted(FILE_INFO_BY_HANDLE_CLASS cls) {
  if (cls == FileIdBothDirectoryRestartInfo) return FileIdBothDirectoryInfo;
  if (cls == FileFullDirectoryRestartInfo) return FileFullDirectoryInfo;
  return cls;
}

}  // namespace

bool QueryInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS cls, void* buffer, DWORD size) {
  if (const int c = Unrestarted(cls); anyRefused.load(std::memory_order_relaxed) && c >= 0 && c < kClasses) {
    if (const DWORD error = refusedWith[c].load(); error != 0 && answeredBefore[c].fetch_sub(1) <= 0) {
      SetLastError(error);
      return false;
    }
  }
  return GetFileInformationByHandleEx(handle, cls, buffer, size);
}

bool IsClassRefused(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The test hook (declared in tests/platform/win32/refused_information.h): from now on `cls`
// is refused with `error` after `answered` more questions; error 0 answers it again.
void RefuseInformationClass(FILE_INFO_BY_HANDLE_CLASS cls, DWORD error, long answered) {
  if (cls < 0 || cls >= kClasses) return;
  answeredBefore[cls].store(answered);
  refusedWith[cls].store(error);
  bool any = false;
  for (const auto& e : refusedWith) any = any || e.load() != 0;
  anyRefused.store(any);
}

}  // namespace kx::platform::win32
