// Waiting in a test for another thread to get somewhere, with a deadline: a wait that would hang
// fails the test with what it waited for instead of running into the suite's time-out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

namespace tavlin::testing {

inline constexpr std::chrono::seconds kWaitDeadline{30};

// True once the condition holds; false, with a test failure naming `what`, after the deadline.
inline bool wait_until(const std::function<bool()>& condition, std::string_view what,
                       std::chrono::steady_clock::duration deadline = kWaitDeadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) {
      ADD_FAILURE() << "gave up waiting for " << what;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tavlin::testing
