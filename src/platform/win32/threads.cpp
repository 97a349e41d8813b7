// Threads and locks on Windows: slim reader/writer locks, condition variables and system
// threads (the lane's compilers use the win32 thread model, without std::thread).
#include "platform/threads.h"

#include <process.h>

#include <cstdint>

#include "platform/win32/windows_api.h"

namespace kx::platform {

struct Mutex::Impl {
  SRWLOCK m = SRWLOCK_INIT;
};
Mutex::Mutex() : impl_(std::make_unique<Impl>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() { AcquireSRWLockExclusive(&impl_->m); }
void Mutex::Unlock() { ReleaseSRWLockExclusive(&impl_->m); }

struct Condition::Impl {
  CONDITION_VARIABLE c = CONDITION_VARIABLE_INIT;
};
Condition::Condition() : impl_(std::make_unique<Impl>()) {}
Condition::~Condition() = default;
void Condition::Wait(Lock& held) { SleepConditionVariableSRW(&impl_->c, &held.mutex().impl_->m, INFINITE, 0); }
void Condition::WakeOne() { WakeConditionVariable(&impl_->c); }
void Condition::WakeAll() { WakeAllConditionVariable(&impl_->c); }

struct Thread::Impl {
  HANDLE handle = nullptr;
  std::function<void()> body;
};

namespace {
// _beginthreadex rather than CreateThread: the C runtime sets up its per-thread state.
unsigned __stdcall RunBody(void* p) {
  static_cast<std::function<void()>*>(p)->operator()();
  return 0;
}
}  // namespace

Thread::Thread() = default;
Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body) {
  Join();
  auto impl = std::make_unique<Impl>();
  impl->body = std::move(body);
  uintptr_t h = _beginthreadex(nullptr, 0, RunBody, &impl->body, 0, nullptr);
  if (h == 0) return false;
  impl->handle = reinterpret_cast<HANDLE>(h);
  impl_ = std::move(impl);
  return true;
}

void Thread::Join() {
  if (!impl_) return;
  WaitForSingleObject(impl_->handle, INFINITE);
  CloseHandle(impl_->handle);
  impl_.reset();
}

unsigned UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  unsigned n = 0;
  for (; process; process &= process - 1) ++n;
  return n > 0 ? n : 1;
}

// Handles are limited only by memory.
size_t OpenHandleLimit() { return SIZE_MAX; }

}  // namespace kx::platform
