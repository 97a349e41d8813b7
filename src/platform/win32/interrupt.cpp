// The console's control handler of an interrupted run: fixed buffers, no allocation.
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/interrupt.h"
#include "platform/interrupt_text.h"
#include "platform/win32/interrupt_cleanup.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {
namespace {

constexpr int kSlots = 4;             // saves open at once (a list, an archive, a string list)
constexpr size_t kMaxPath = 32768;    // units of a temporary file's path, its end included

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> armed{false};  // set after `path` is complete, cleared before it changes
  wchar_t path[kMaxPath];
};
Slot slots[kSlots];

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (const std::string_view t = InterruptText(); !t.empty()) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), t.data(), DWORD(t.size()), &written, nullptr);
  }
  for (Slot& s : slots)
    if (s.armed.load()) DeleteFileW(s.path);  // gone once the process's handle closes
  return FALSE;  // the default handler ends the process
}

}  // namespace

void InstallInterruptHandler() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(OnControl, TRUE); });
}

namespace win32 {

void TempFileGuard::Guard(const std::wstring& path) {
  Release();
  if (path.size() >= kMaxPath) return;
  InstallInterruptHandler();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    slots[i].armed.store(true);
    slot_ = i;
    return;
  }
}

void TempFileGuard::Release() {
  if (slot_ < 0) return;
  slots[slot_].armed.store(false);
  slots[slot_].taken.store(false);
  slot_ = -1;
}

}  // namespace win32
}  // namespace kx::platform
