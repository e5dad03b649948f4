/*
 * Runs the limiter on a clock set by hand and a sleeper that only records, so waits are checked
 * exactly and without delay. A test sets rates and now_, reserves bytes, then compares the
 * recorded sleeps and the lane's next_free_ms. Sleeping does not move now_, so later waits are
 * still measured from the same moment.
 */
#include "core/sync/bandwidth_limiter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace tavlin::sync {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class Limiter : public ::testing::Test {
 protected:
  // Returns a copy made under the mutex, since reservations on other threads may append to the
  // list.
  std::vector<std::chrono::nanoseconds> slept() {
    std::lock_guard held(mutex_);
    return sleeps_;
  }

  std::atomic<std::uint64_t> now_{0};
  std::mutex mutex_;
  std::vector<std::chrono::nanoseconds> sleeps_;
  std::function<void()> on_sleep_;
  // Declared last, because its clock and sleeper use the members above through `this`.
  std::shared_ptr<BandwidthLimiter> limiter_ = limiter_with([this] { return now_.load(); },
                                                            [this](std::chrono::nanoseconds d) {
                                                              {
                                                                std::lock_guard held(mutex_);
                                                                sleeps_.push_back(d);
                                                              }
                                                              // The hook is taken out before it runs, so a sleep
                                                              // caused by the hook does not start it again. It
                                                              // runs after mutex_ is released, as that nested
                                                              // sleep locks mutex_ too.
                                                              if (auto hook = std::exchange(on_sleep_, nullptr)) hook();
                                                            });
};

// The lanes stay at 0 and are not even moved up to the current time of 500.
TEST_F(Limiter, WithoutARateNothingWaitsAndNoSlotIsTaken) {
  now_ = 500;
  limiter_reserve(*limiter_, Lane::Upload, 1'000'000);
  limiter_reserve(*limiter_, Lane::Download, 1'000'000);
  EXPECT_TRUE(slept().empty());
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 0u);
  EXPECT_EQ(limiter_->download.next_free_ms.copy(), 0u);
}

TEST_F(Limiter, ZeroBytesChangeNothing) {
  // 8 kilobits per second is 8 bits, one byte, per millisecond, so at this rate byte counts read
  // as milliseconds.
  set_rates(*limiter_, 8, 8);
  now_ = 10'000;
  limiter_reserve(*limiter_, Lane::Upload, 1000);
  // The lane is taken until 11,000, yet a reservation of nothing neither waits for that nor moves
  // it.
  limiter_reserve(*limiter_, Lane::Upload, 0);
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 11'000u);
  EXPECT_TRUE(slept().empty());
}

TEST_F(Limiter, SlotsFollowEachOtherBackToBack) {
  set_rates(*limiter_, 8, 0);
  now_ = 10'000;
  limiter_reserve(*limiter_, Lane::Upload, 1000);
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 11'000u);
  EXPECT_TRUE(slept().empty());
  // This slot begins at 11,000 while the clock still says 10,000, hence the sleep of 1000 ms; its
  // one byte adds 1 ms to the lane.
  limiter_reserve(*limiter_, Lane::Upload, 1);
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 11'001u);
  EXPECT_THAT(slept(), ElementsAre(1000ms));
}

TEST_F(Limiter, ASlotAfterAQuietSpellStartsNow) {
  set_rates(*limiter_, 8, 0);
  limiter_reserve(*limiter_, Lane::Upload, 1000);
  now_ = 50'000;
  limiter_reserve(*limiter_, Lane::Upload, 1000);
  // Counted from 50,000 and not from the old end at 1,000: the idle time in between is not saved
  // up.
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 51'000u);
  EXPECT_TRUE(slept().empty());
}

// The clock stays at 0, so the end of the first slot equals its duration. 8192 bytes are 65,536
// bits, which at 1000 bits per millisecond give 65 and a rest, so 66. At the highest rate the
// quotient is 0 and the rest alone makes 1 ms.
TEST_F(Limiter, DurationsRoundUpToTheWholeMillisecond) {
  const struct {
    std::uint32_t rate;
    std::uint64_t bytes;
    std::uint64_t ms;
  } cases[] = {{3, 1, 3}, {8, 1, 1}, {1000, 8192, 66}, {1000, 8'388'608, 67'109}, {4'000'000'000u, 1, 1}};
  for (const auto& c : cases) {
    auto limiter = limiter_with([] { return std::uint64_t{0}; }, [](std::chrono::nanoseconds) {});
    set_rates(*limiter, c.rate, 0);
    limiter_reserve(*limiter, Lane::Upload, c.bytes);
    EXPECT_EQ(limiter->upload.next_free_ms.copy(), c.ms) << c.rate << " " << c.bytes;
  }
}

TEST_F(Limiter, AWaitIsSleptAsSecondsAndNanoseconds) {
  set_rates(*limiter_, 8, 0);
  limiter_reserve(*limiter_, Lane::Upload, 2500);
  limiter_reserve(*limiter_, Lane::Upload, 1);
  ASSERT_EQ(slept().size(), 1u);
  // A wait of 2500 ms splits into 2 whole seconds and 500 ms given as nanoseconds.
  EXPECT_EQ(slept()[0], 2s + 500'000'000ns);
}

// Either thread may come first: that one starts at once and the other sleeps 1000 ms, so the
// result is the same. Leaving the inner block joins both threads before anything is checked. The
// lane ends at 1000 + 2 * 1000 = 3000.
TEST_F(Limiter, TwoThreadsAtTheSameMomentGetConsecutiveSlots) {
  set_rates(*limiter_, 8, 0);
  now_ = 1000;
  {
    std::jthread a([&] { limiter_reserve(*limiter_, Lane::Upload, 1000); });
    std::jthread b([&] { limiter_reserve(*limiter_, Lane::Upload, 1000); });
  }
  EXPECT_THAT(slept(), ElementsAre(1000ms));
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 3000u);
}

TEST_F(Limiter, TheLanesAreIndependent) {
  set_rates(*limiter_, 8, 16);
  limiter_reserve(*limiter_, Lane::Upload, 1000);
  limiter_reserve(*limiter_, Lane::Download, 1000);
  EXPECT_TRUE(slept().empty());
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 1000u);
  // 8000 bits at 16 bits per millisecond take 500 ms; the next download waits for that and not for
  // the upload's 1000.
  EXPECT_EQ(limiter_->download.next_free_ms.copy(), 500u);
  pace_download(*limiter_, 1000);
  EXPECT_THAT(slept(), ElementsAre(500ms));
}

TEST_F(Limiter, TheLaneIsFreeWhileAReservationSleeps) {
  set_rates(*limiter_, 8, 0);
  limiter_reserve(*limiter_, Lane::Upload, 1000);
  // Reserving again from inside the sleep would deadlock if the lane's lock were still held.
  on_sleep_ = [&] { limiter_reserve(*limiter_, Lane::Upload, 1000); };
  limiter_reserve(*limiter_, Lane::Upload, 1000);
  // The second reservation waits for its slot at 1000, and the one made by the hook gets the slot
  // at 2000. The clock stays at 0, so each wait equals its start.
  EXPECT_THAT(slept(), ElementsAre(1000ms, 2000ms));
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 3000u);
}

TEST_F(Limiter, ARateOfZeroLeavesReservedSlotsAndALaterRateResumesAfterThem) {
  set_rates(*limiter_, 8, 0);
  limiter_reserve(*limiter_, Lane::Upload, 5000);
  set_rates(*limiter_, 0, 0);
  // With the cap off this returns at once, although the lane is reserved until 5000.
  limiter_reserve(*limiter_, Lane::Upload, 5000);
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 5000u);
  set_rates(*limiter_, 8, 0);
  now_ = 1000;
  limiter_reserve(*limiter_, Lane::Upload, 1000);
  // The old reservation still counts: the slot starts at 5000, 4000 ms after the clock's 1000, and
  // ends at 6000.
  EXPECT_THAT(slept(), ElementsAre(4000ms));
  EXPECT_EQ(limiter_->upload.next_free_ms.copy(), 6000u);
}

TEST(LimiterClock, CountsMillisecondsFromItsStart) {
  auto clock = limiter_clock_ms();
  auto first = clock();
  // The bound is loose for slow machines, but still shows that counting starts when the clock is
  // made.
  EXPECT_LT(first, 1000u);
  EXPECT_GE(clock(), first);
}

}  // namespace
}  // namespace tavlin::sync
