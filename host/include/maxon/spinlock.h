// A 32-bit spin lock (0 = free) and a scoped holder, for locks held a few instructions long.
#pragma once

#include <maxon/apibase.h>

#include <atomic>
#include <thread>

namespace maxon {

// Takes the lock by swapping 0 for 1 and frees it by storing 0; acquire and release make one
// holder's writes visible to the next. A thread that locks twice spins forever.
class BWHOST_API Spinlock {
public:
  void Lock() {
    for (int spins = 0;; ++spins) {
      // Reset on each try, since a failed exchange stores the value it found here: left at 1, it
      // would match a held lock and return.
      Int32 expected = 0;
      if (_state.compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
      if (spins > 64) std::this_thread::yield();
    }
  }
  Bool AttemptLock() {
    Int32 expected = 0;
    return _state.compare_exchange_strong(expected, 1, std::memory_order_acquire);
  }
  void Unlock() { _state.store(0, std::memory_order_release); }
  Bool IsLocked() const { return _state.load(std::memory_order_relaxed) != 0; }
private:
  std::atomic<Int32> _state{0};
};

class BWHOST_API ScopedLock {
public:
  explicit ScopedLock(Spinlock& lock) : _lock(lock) { _lock.Lock(); }
  ~ScopedLock() { _lock.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
private:
  Spinlock& _lock;
};

} // namespace maxon
