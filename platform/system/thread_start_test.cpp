#include "platform/system/thread_start.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <stdexcept>

#include "base/guarded.h"
#include "platform/system/process_exit.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;

std::set<std::string> thread_names() {
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

std::size_t own_stack_size() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(ThreadStart, NamesAndStackSizesAreTheOnesAsked) {
  struct Case {
    ThreadOptions options;
  };
  const std::vector<Case> cases = {
      {{"sync-engine", kThreadStackBytes}}, {{"tray-theme", kThreadStackBytes}},
      {{"sync-status", kThreadStackBytes}}, {{"device-folders", kThreadStackBytes}},
      {{"", kContextStackBytes}},
  };
  std::promise<void> release;
  auto released = release.get_future().share();
  std::vector<std::future<std::size_t>> sizes;
  std::vector<std::promise<void>> started(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto size = std::make_shared<std::promise<std::size_t>>();
    sizes.push_back(size->get_future());
    auto* up = &started[i];
    ASSERT_TRUE(start_thread(cases[i].options, [size, up, released] {
      size->set_value(own_stack_size());
      up->set_value();
      released.wait();
    }));
  }
  for (auto& s : started) s.get_future().wait();
  const auto names = thread_names();
  for (const auto& c : cases)
    if (!c.options.name.empty()) {
      EXPECT_TRUE(names.contains(c.options.name)) << c.options.name;
    }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto size = sizes[i].get();
    EXPECT_GE(size, cases[i].options.stack_bytes) << i;
    EXPECT_LT(size, cases[i].options.stack_bytes + 64 * 1024) << i;
  }
  release.set_value();
}

TEST(ThreadStart, ANameLongerThanTheKernelKeepsIsRefusedBeforeStarting) {
  bool ran = false;
  auto started = start_thread({"sixteen-bytes-xx", kThreadStackBytes}, [&] { ran = true; });
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("15 bytes"), std::string::npos);
  EXPECT_FALSE(ran);
}

TEST(ThreadStartDeathTest, AnExceptionLeavingABodyEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_thread_or_die({}, [] { throw std::runtime_error("disk on fire"); });
        std::this_thread::sleep_for(10s);
      },
      ::testing::ExitedWithCode(kFatalExitCode), "a thread ended with an error: disk on fire");
}

TEST(ThreadStartDeathTest, APoisonedLockEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static Guarded<int> shared("shared count");
        try {
          auto held = shared.lock();
          throw std::runtime_error("failed while holding");
        } catch (const std::runtime_error&) {
        }
        start_thread_or_die({}, [] { *shared.lock() += 1; });
        std::this_thread::sleep_for(10s);
      },
      ::testing::ExitedWithCode(kFatalExitCode), "a lock was poisoned: shared count");
}

}  // namespace
}  // namespace tavlin::platform
