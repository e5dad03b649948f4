/*
 * Checks that the lock keeps concurrent increments whole and that an exception thrown under it
 * makes later locks throw.
 */
#include "base/guarded.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tavlin {
namespace {

TEST(Guarded, SerialisesWriters) {
  Guarded<int> counter("counter");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The temporary guard lives to the end of the full expression, so read and write share one
      // lock.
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

}  // namespace
}  // namespace tavlin
