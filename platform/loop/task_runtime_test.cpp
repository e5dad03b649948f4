/*
 * Checks the runtime through its public calls, with promises, a shared gate and a latch to hold
 * tasks and to learn when they ran. The options are given as {workers, blocking_cap}, and small
 * numbers make the outcome certain: with one worker, two tasks must share a thread.
 */
#include "platform/loop/task_runtime.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "base/guarded.h"
#include "platform/system/process_exit.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, TheBlockingPoolGrowsToItsCapAndThenQueues) {
  TaskRuntime runtime({1, 2});
  std::promise<void> open;
  auto gate = open.get_future().share();
  std::latch done(4);
  for (int i = 0; i < 4; ++i) runtime.spawn_blocking([gate, &done] {
    gate.wait();
    done.count_down();
  });
  // Threads are counted before spawn_blocking returns, so the number is final here although none
  // of the tasks has passed the gate.
  EXPECT_EQ(runtime.blocking_threads(), 2u);
  open.set_value();
  done.wait();  // the queued two ran on the two threads there are
  EXPECT_EQ(runtime.blocking_threads(), 2u);
}

TEST(TaskRuntime, BlockingWorkNeverHoldsARuntimeWorker) {
  TaskRuntime runtime({1, 4});
  std::promise<void> open;
  auto gate = open.get_future().share();
  runtime.spawn_blocking([gate] { gate.wait(); });
  runtime.spawn_blocking([gate] { gate.wait(); });
  std::promise<std::thread::id> task;
  runtime.spawn([&] { task.set_value(std::this_thread::get_id()); });
  auto ran = task.get_future();
  // The gate opens only after this check, so the single worker would never get to this task if a
  // blocking one held it.
  EXPECT_EQ(ran.wait_for(5s), std::future_status::ready);
  EXPECT_NE(ran.get(), std::this_thread::get_id());
  open.set_value();
}

TEST(TaskRuntime, AThrowingTaskGivesItsTextToItsFailureAndTheWorkerGoesOn) {
  TaskRuntime runtime({1, 1});
  std::promise<std::string> failed;
  runtime.spawn([] { throw std::runtime_error("service said no"); },
                [&](const std::string& text) { failed.set_value(text); });
  std::promise<void> next;
  // There is one worker, so this runs only if the thread survived the exception before it.
  runtime.spawn([&] { next.set_value(); });
  EXPECT_EQ(failed.get_future().get(), "service said no");
  EXPECT_EQ(next.get_future().wait_for(5s), std::future_status::ready);

  std::promise<std::string> pool_failed;
  // An int is no std::exception and carries no text, which leads to the fixed wording.
  runtime.spawn_blocking([] { throw 42; }, [&](const std::string& text) { pool_failed.set_value(text); });
  EXPECT_EQ(pool_failed.get_future().get(), "an unknown error");
}

TEST(TaskRuntimeDeathTest, APoisonedLockInATaskEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static Guarded<int> shared("task state");
        try {
          // Unwinding past this held lock poisons `shared`, so the worker's later lock() throws
          // PoisonedLock. That task has a failure callback, which must not keep the process alive.
          auto held = shared.lock();
          throw std::runtime_error("half done");
        } catch (const std::runtime_error&) {
        }
        static TaskRuntime runtime({1, 1});
        runtime.spawn([] { *shared.lock() = 1; }, [](const std::string&) {});
        std::this_thread::sleep_for(10s);
      },
      ::testing::ExitedWithCode(kFatalExitCode), "a lock was poisoned: task state");
}

}  // namespace
}  // namespace tavlin::platform
