// The handler of an interrupted run: only async-signal-safe calls on fixed buffers.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/interrupt.h"
#include "platform/interrupt_text.h"
#include "platform/posix/interrupt_cleanup.h"

namespace kx::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
constexpr int kSlots = 4;          // saves open at once (a list, an archive, a string list)
constexpr size_t kMaxName = 256;   // bytes of a temporary name, its end included

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<int> folder{-1};  // set after `name` is complete, cleared before it changes
  char name[kMaxName];
};
Slot slots[kSlots];

void OnSignal(int sig) {
  const int saved = errno;
  if (const std::string_view t = InterruptText(); !t.empty()) {
    if (write(2, t.data(), t.size()) < 0) {
      // Nothing is left to tell it to.
    }
  }
  for (Slot& s : slots) {
    const int folder = s.folder.load();
    if (folder >= 0) unlinkat(folder, s.name, 0);
  }
  // Blocked until the handler returns; then the default action ends the process.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

}  // namespace

void InstallInterruptHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ours {};
    ours.sa_handler = OnSignal;
    sigemptyset(&ours.sa_mask);
    for (int sig : kSignals) sigaddset(&ours.sa_mask, sig);  // one cleanup at a time
    ours.sa_flags = SA_RESTART;
    for (int sig : kSignals) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      sigaction(sig, &ours, nullptr);
    }
  });
}

namespace posix {

void TempFileGuard::Guard(int folder, const char* name) {
  Release();
  const size_t n = std::strlen(name);
  if (folder < 0 || n >= kMaxName) return;
  InstallInterruptHandler();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].name, name, n + 1);
    slots[i].folder.store(folder);
    slot_ = i;
    return;
  }
}

void TempFileGuard::Release() {
  if (slot_ < 0) return;
  slots[slot_].folder.store(-1);
  slots[slot_].taken.store(false);
  slot_ = -1;
}

}  // namespace posix
}  // namespace kx::platform
