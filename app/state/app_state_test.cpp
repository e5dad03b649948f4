/*
 * Checks the pause deadline, the look-again flags and the sign-in answer on states built without
 * an index connection. The pause test moves a fake clock by hand, so a deadline passes without any
 * real waiting.
 */
#include "app/state/app_state.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct FakeMonotonic {
  Clock::time_point now = Clock::time_point(1000h);
};

std::unique_ptr<AppState> state_with(FakeMonotonic& clock) {
  AppStateInit init;
  init.web_base_url = "https://files.example.test";
  // Captured by reference, so changing clock.now moves the state's time; the clock must outlive
  // the state.
  init.monotonic_now = [&clock] { return clock.now; };
  return std::make_unique<AppState>(std::move(init));
}

TEST(AppState, PausedUntilTheDeadlineWhichIsClearedOnceReached) {
  FakeMonotonic clock;
  auto state = state_with(clock);
  EXPECT_FALSE(state->is_paused());
  state->set_paused_until(std::chrono::seconds(31'536'000));
  EXPECT_TRUE(state->is_paused());
  state->set_paused_until(std::nullopt);
  EXPECT_FALSE(state->is_paused());

  state->set_paused_until(10s);
  // 9.999 s into a 10 s pause, so 1 ms is still left.
  clock.now += 9s + 999ms;
  EXPECT_TRUE(state->is_paused());
  clock.now += 1ms;  // not later than now: over
  EXPECT_FALSE(state->is_paused());
  // Reads the field itself, because is_paused would also answer false for a passed deadline that
  // was left in place.
  EXPECT_FALSE(state->paused_until.copy()) << "the passed deadline is cleared";
}

TEST(AppState, AFlagSetManyTimesIsTakenOnce) {
  FakeMonotonic clock;
  auto state = state_with(clock);
  for (int i = 0; i < 3; ++i) state->rescan_wanted = true;
  EXPECT_TRUE(take_flag(state->rescan_wanted));
  // Three stores leave a single true, which the first take already set back to false.
  EXPECT_FALSE(take_flag(state->rescan_wanted));
  state->want_everything();
  for (auto* flag : {&state->watch_round_wanted, &state->rescan_wanted, &state->device_folders_wanted,
                     &state->device_report_wanted}) {
    EXPECT_TRUE(take_flag(*flag));
  }
  // Not one of the four flags that want_everything raises.
  EXPECT_FALSE(state->offline);
}

TEST(AppState, SignedInExactlyWhileACredentialIsHeld) {
  AppStateInit init;
  init.install_credential = "k-credential";
  AppState state(std::move(init));
  EXPECT_TRUE(state.signed_in());
  // signed_in looks at the field on each call, so emptying it is enough.
  state.install_credential.lock()->reset();
  EXPECT_FALSE(state.signed_in());
}

}  // namespace
}  // namespace tavlin::app
