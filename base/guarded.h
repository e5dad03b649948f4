// A value behind its own mutex, with a condition to wait on for changes of it. A guard dropped
// while an exception unwinds poisons the value, and every later lock is fatal: the state may be
// half-changed and must not be used again. A thread waiting when the value is poisoned fails the
// same way once it wakes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace tavlin {

class PoisonedLock : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Guarded& owner) : owner_(owner), lock_(owner.mutex_), unwinding_(std::uncaught_exceptions()) {
      owner_.check();
    }
    ~Lock() {
      if (std::uncaught_exceptions() > unwinding_) {
        owner_.poisoned_ = true;
        owner_.changed_.notify_all();
      }
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

    // Releases the lock until ready(value) holds after a notify, then holds it again.
    template <class Ready>
    void wait(Ready ready) {
      owner_.changed_.wait(lock_, [&] { return owner_.poisoned_ || ready(owner_.value_); });
      owner_.check();
    }
    // The same with a deadline: false when it passed before ready(value) held.
    template <class Clock, class Duration, class Ready>
    bool wait_until(std::chrono::time_point<Clock, Duration> deadline, Ready ready) {
      const bool met =
          owner_.changed_.wait_until(lock_, deadline, [&] { return owner_.poisoned_ || ready(owner_.value_); });
      owner_.check();
      return met;
    }

   private:
    Guarded& owner_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_;
  };

  explicit Guarded(std::string name, T value = T{}) : name_(std::move(name)), value_(std::move(value)) {}

  Lock lock() { return Lock(*this); }
  // Wakes waiters after a change; called with or without the lock held.
  void notify_one() { changed_.notify_one(); }
  void notify_all() { changed_.notify_all(); }
  // A copy of the value, taken under the lock.
  T copy() { return *lock(); }
  template <class F>
  decltype(auto) with(F&& f) {
    Lock held(*this);
    return f(*held);
  }

 private:
  void check() const {
    if (poisoned_) throw PoisonedLock("fatal: a lock was poisoned: " + name_);
  }

  std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace tavlin
