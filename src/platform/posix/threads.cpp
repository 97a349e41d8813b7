// Threads and locks on Linux: pthreads.
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdint>

namespace kx::platform {

// The mutex is statically initialised, so it is usable as soon as Impl is built, with no init call
// that could fail.
struct Mutex::Impl {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
};
Mutex::Mutex() : impl_(std::make_unique<Impl>()) {}
Mutex::~Mutex() { pthread_mutex_destroy(&impl_->m); }
void Mutex::Lock() { pthread_mutex_lock(&impl_->m); }
void Mutex::Unlock() { pthread_mutex_unlock(&impl_->m); }

struct Condition::Impl {
  pthread_cond_t c = PTHREAD_COND_INITIALIZER;
};
Condition::Condition() : impl_(std::make_unique<Impl>()) {}
Condition::~Condition() { pthread_cond_destroy(&impl_->c); }
// held must lock the mutex the waiters share. pthread_cond_wait releases it while waiting and
// takes it back before returning.
void Condition::Wait(Lock& held) { pthread_cond_wait(&impl_->c, &held.mutex().impl_->m); }
void Condition::WakeOne() { pthread_cond_signal(&impl_->c); }
void Condition::WakeAll() { pthread_cond_broadcast(&impl_->c); }

struct Thread::Impl {
  pthread_t id{};
  std::function<void()> body;
};

namespace {
void* RunBody(void* p) {
  static_cast<std::function<void()>*>(p)->operator()();
  return nullptr;
}
}  // namespace

Thread::Thread() = default;
Thread::~Thread() { Join(); }

// Any earlier thread is joined first. The body lives in the heap Impl, so the address given to the
// thread stays valid when impl moves. If creation fails, impl_ stays empty and false is returned.
bool Thread::Start(std::function<void()> body) {
  Join();
  auto impl = std::make_unique<Impl>();
  impl->body = std::move(body);
  if (pthread_create(&impl->id, nullptr, RunBody, &impl->body) != 0) return false;
  impl_ = std::move(impl);
  return true;
}

void Thread::Join() {
  if (!impl_) return;
  pthread_join(impl_->id, nullptr);
  impl_.reset();
}

// Counts the processors this thread may run on, falling back to 1 when the call fails.
unsigned UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? unsigned(n) : 1;
}

size_t OpenHandleLimit() {
  struct rlimit r;
  // A failed query or no limit reads as SIZE_MAX.
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return size_t(r.rlim_cur);
}

}  // namespace kx::platform
