// Threads and locks: the few the read-ahead pools need, from the system itself (the Windows
// lane's compilers have no std::thread or std::mutex).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kx::platform {

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  friend class Condition;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Holds a mutex for its scope.
class Lock {
 public:
  explicit Lock(Mutex& m) : m_(m) { m_.Lock(); }
  ~Lock() { m_.Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  Mutex& mutex() const { return m_; }

 private:
  Mutex& m_;
};

// Releases a held lock for its scope.
class Unlocked {
 public:
  explicit Unlocked(Lock& held) : m_(held.mutex()) { m_.Unlock(); }
  ~Unlocked() { m_.Lock(); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  Mutex& m_;
};

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // Releases the held lock while waiting; wakes may be spurious.
  void Wait(Lock& held);
  void WakeOne();
  void WakeAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A thread running `body`; joined by Join or the destructor.
class Thread {
 public:
  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // False when the system refuses another thread.
  bool Start(std::function<void()> body);
  void Join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The processors this process may run on (its affinity): 1 under `taskset -c 0`.
unsigned UsableProcessors();

// The most files and folders the process may hold open at once; SIZE_MAX where the system
// sets no such limit.
size_t OpenHandleLimit();

}  // namespace kx::platform
