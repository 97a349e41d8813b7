// The console's control handler of an interrupted run: fixed buffers, no allocation.
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/interrupt.h"
#include "platform/win32/interrupt_cleanup.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {
namespace {

constexpr int kSlots = 4;             // saves open at once (a list, an archive, a string list)
constexpr size_t kMaxPath = 32768;    // units of a temporary file's path, its end included
constexpr size_t kMaxText = 256;

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> armed{false};  // set after `path` is complete, cleared before it changes
  wchar_t path[kMaxPath];
};
Slot slots[kSlots];

char text[kMaxText];
std::atomic<size_t> textSize{0};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (size_t n = textSize.load()) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(n), &written, nullptr);
  }
  for (Slot& s : slots)
    if (s.armed.load()) DeleteFileW(s.path);  // gone once the process's handle closes
  return FALSE;  // the default handler ends the process
}

void Install() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(OnControl, TRUE); });
}

}  // namespace

void SetInterruptText(std::string_view t) {
  const size_t n = t.size() < kMaxText ? t.size() : kMaxText - 1;
  textSize.store(0);
  if (n == 0) return;
  std::memcpy(text, t.data(), n);
  textSize.store(n);
  Install();
}

namespace win32 {

void TempFileGuard::Guard(const std::wstring& path) {
  Release();
  if (path.size() >= kMaxPath) return;
  Install();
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
