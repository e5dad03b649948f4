// A value behind its own mutex. A guard dropped while an exception unwinds poisons the value, and
// every later lock is fatal: the state may be half-changed and must not be used again.
#pragma once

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
      if (owner_.poisoned_) throw PoisonedLock("fatal: a lock was poisoned: " + owner_.name_);
    }
    ~Lock() {
      if (std::uncaught_exceptions() > unwinding_) owner_.poisoned_ = true;
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

   private:
    Guarded& owner_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_;
  };

  explicit Guarded(std::string name, T value = T{}) : name_(std::move(name)), value_(std::move(value)) {}

  Lock lock() { return Lock(*this); }
  // A copy of the value, taken under the lock.
  T copy() { return *lock(); }
  template <class F>
  decltype(auto) with(F&& f) {
    Lock held(*this);
    return f(*held);
  }

 private:
  std::string name_;
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace tavlin
