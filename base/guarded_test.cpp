#include "base/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace tavlin {
namespace {

TEST(Guarded, SerialisesWriters) {
  Guarded<int> counter("counter");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) ++*counter.lock();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter.copy(), 4000);
}

TEST(Guarded, UnwindingThroughALockPoisonsIt) {
  Guarded<int> value("state", 1);
  EXPECT_THROW(value.with([](int& v) {
    v = 2;
    throw std::runtime_error("half-way");
  }),
               std::runtime_error);
  EXPECT_THROW(value.lock(), PoisonedLock);
}

TEST(Guarded, AWaiterWakesOnTheChangeItWaitsFor) {
  Guarded<int> value("state", 0);
  std::thread waiter([&] {
    auto held = value.lock();
    held.wait([](const int& v) { return v == 3; });
    *held = 4;
  });
  for (int i = 1; i <= 3; ++i) {
    *value.lock() = i;
    value.notify_all();
  }
  waiter.join();
  EXPECT_EQ(value.copy(), 4);
}

// Whether the waiter was already waiting or only about to lock, a poisoned value fails it.
TEST(Guarded, AWaiterFailsWhenTheValueIsPoisoned) {
  Guarded<int> value("state", 0);
  bool failed = false;
  std::thread waiter([&] {
    try {
      value.lock().wait([](const int& v) { return v == 1; });
    } catch (const PoisonedLock&) {
      failed = true;
    }
  });
  EXPECT_THROW(value.with([](int&) -> void { throw std::runtime_error("half-way"); }), std::runtime_error);
  waiter.join();
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace tavlin
