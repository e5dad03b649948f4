/*
 * Checks how long quitting waits for folder-icon jobs, which exit request then reaches the loop,
 * and that the exit timer works on its own. Most tests call finish_quit or run_exit_timer directly
 * on a fake clock, then run the loop over what was queued. The last test uses real threads and
 * real time in a child process. The pending count is process-wide, so the tests that depend on it
 * set it first.
 */
#include "app/state/quit.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/guarded.h"

namespace tavlin::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Time moves only when someone sleeps.
struct FakeQuitClock {
  Guarded<std::chrono::milliseconds> elapsed{"fake elapsed", 0ms};
  Guarded<int> sleeps{"fake sleeps", 0};
  Guarded<std::vector<int>> exits{"fake exits"};
  std::function<void()> on_sleep;

  QuitClock clock() {
    // The three functions hold a pointer to this fake, so it must outlive every QuitClock made
    // from it.
    return {
        [this] { return Clock::time_point(1h) + elapsed.copy(); },
        [this](std::chrono::milliseconds pause) {
          *elapsed.lock() += pause;
          *sleeps.lock() += 1;
          // Called after time has moved, so a change it makes to the job count is seen by the very
          // next check in finish_quit.
          if (on_sleep) on_sleep();
        },
        [this](int code) { exits.lock()->push_back(code); },
    };
  }
};

struct LoopEnd {
  int code = -1;
  int exit_requests = 0;
  // Stays at -1 ms if no exit request arrives, which no expected time matches.
  std::chrono::milliseconds requested_at{-1};
};

// Runs the loop over the exit requests already queued and tells what it saw.
LoopEnd run_loop(const platform::AppHandle& loop, FakeQuitClock& fake) {
  LoopEnd end;
  end.code = loop->run({}, [&](const platform::AppHandle&, platform::RunEvent& event) {
    if (auto* exit = std::get_if<platform::ExitRequested>(&event)) {
      ++end.exit_requests;
      // Fake time stands still while the loop runs, so this is also the time at which finish_quit
      // made the request.
      end.requested_at = fake.elapsed.copy();
      EXPECT_EQ(exit->code, 0);
    }
  });
  return end;
}

TEST(Quit, NoPendingFolderIconJobMeansNoWait) {
  FakeQuitClock fake;
  auto loop = platform::AppLoop::create({1, 1});
  folder_icon_jobs_pending() = 0;
  finish_quit(loop, fake.clock());
  EXPECT_TRUE(quitting().load());
  EXPECT_EQ(fake.sleeps.copy(), 0);
  auto end = run_loop(loop, fake);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.requested_at, 0ms);
}

TEST(Quit, ACountStuckAboveZeroGivesTheExitRequestAtTwoSeconds) {
  FakeQuitClock fake;
  auto loop = platform::AppLoop::create({1, 1});
  folder_icon_jobs_pending() = 1;
  finish_quit(loop, fake.clock());
  auto end = run_loop(loop, fake);
  EXPECT_EQ(end.code, 0);
  // At 1995 ms the elapsed time truncates to 1 whole second and the wait goes on; at 2000 ms it is
  // 2, which ends it. That makes 2000 / 5 = 400 sleeps.
  EXPECT_EQ(end.requested_at, 2000ms);
  EXPECT_EQ(fake.sleeps.copy(), 400) << "one 5 ms poll after another";
  // Put back to zero so that the stuck count doesn't outlast this test.
  folder_icon_jobs_pending() = 0;
}

TEST(Quit, TheRequestFollowsWithinOnePollOnceTheCountFalls) {
  FakeQuitClock fake;
  auto loop = platform::AppLoop::create({1, 1});
  folder_icon_jobs_pending() = 3;
  fake.on_sleep = [] { folder_icon_jobs_pending() -= 1; };  // the worker finishes one job per poll
  finish_quit(loop, fake.clock());
  // Three jobs, one finished in each 5 ms sleep: the count reads 3, 2, 1, then 0 at 15 ms.
  EXPECT_EQ(run_loop(loop, fake).requested_at, 15ms);
}

TEST(Quit, QuitTwiceEndsTheLoopOnce) {
  FakeQuitClock fake;
  auto loop = platform::AppLoop::create({1, 1});
  folder_icon_jobs_pending() = 0;
  finish_quit(loop, fake.clock());
  // The second request is made before the loop has run, yet the loop must report just one.
  finish_quit(loop, fake.clock());
  auto end = run_loop(loop, fake);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.exit_requests, 1);
  EXPECT_TRUE(quitting().load());
}

TEST(Quit, TheExitTimerEndsTheProcessWithZeroAfterFiveSeconds) {
  FakeQuitClock fake;
  run_exit_timer(fake.clock());
  EXPECT_EQ(fake.elapsed.copy(), 5000ms);
  EXPECT_EQ(fake.exits.copy(), std::vector<int>{0});
}

TEST(QuitDeathTest, ABlockedLoopThreadStillEndsWithZeroAboutFiveSecondsAfterQuit) {
  // This style runs the test binary afresh for the child, which suits a statement that starts
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto started = Clock::now();
  EXPECT_EXIT(
      {
        auto loop = platform::AppLoop::create({1, 1});
        loop->run(
            [](const platform::AppHandle& app) -> std::expected<void, std::string> {
              // Called on the loop's own thread and returns at once, since both the timer and the
              // wait run on threads of their own.
              quit_app(app);
              std::this_thread::sleep_for(60s);  // the loop thread never gets to the exit request
              return {};
            },
            {});
      },
      ::testing::ExitedWithCode(0), "");
  const auto took = Clock::now() - started;
  // The lower bound shows that the 5 s timer ended the process, not an earlier exit; the upper one
  // leaves a second for starting the child and lies far below the 60 s sleep.
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 6s);
}

}  // namespace
}  // namespace tavlin::app
