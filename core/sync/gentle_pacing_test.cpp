/*
 * Exercises the permits with real threads and the pacer with fixed readings. The permit tests
 * watch the taken and waiting counts to know when a thread is blocked, so they need no guessed
 * sleeps. The battery tests go from flags to state, then from a reading to yes or no, and the last
 * test uses the computer's own readers.
 */
#include "core/sync/gentle_pacing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "testing/pacing_doubles.h"
#include "testing/wait_until.h"

namespace tavlin::sync {
namespace {

using platform::BatteryFlags;

using testing::wait_until;

TEST(HashPermits, AThirdTakerWaitsForAGive) {
  HashPermits permits;
  // The test's own thread uses up the limit of two, so both threads started below must block.
  permits.take();
  permits.take();
  std::atomic<int> through{0};
  std::thread third([&] {
    permits.take();
    ++through;
  });
  std::thread fourth([&] {
    permits.take();
    ++through;
  });
  // Without this wait, a zero in through could merely mean that the threads had not started yet.
  wait_until([&] { return permits.waiting() == 2; }, "both takers to wait");
  EXPECT_EQ(through.load(), 0);
  EXPECT_EQ(permits.taken(), 2u);

  permits.give();
  // A thread raises through only after its take has returned, so by now both counts have settled:
  // one waiting, two taken.
  wait_until([&] { return through.load() == 1; }, "one taker to get through");
  // One give lets exactly one waiter through; the other still waits, with the limit reached again.
  EXPECT_EQ(permits.waiting(), 1u);
  EXPECT_EQ(permits.taken(), 2u);

  // This must come before the joins, since the remaining thread cannot end until it gets a permit.
  permits.give();
  third.join();
  fourth.join();
  EXPECT_EQ(through.load(), 2);
  // Four takes and two gives leave two permits held, and these two gives bring the count to zero.
  permits.give();
  permits.give();
  EXPECT_EQ(permits.taken(), 0u);
}

TEST(HashPermits, PermitIsGivenBackOnEveryPath) {
  HashPermits permits;
  {
    HashPermit one(permits);
    HashPermit two(permits);
    EXPECT_EQ(permits.taken(), 2u);
  }
  EXPECT_EQ(permits.taken(), 0u);
  // Unwinding destroys the permit before the handler runs, so the count is back at zero after the
  // catch.
  try {
    HashPermit held(permits);
    throw std::runtime_error("hashing failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(permits.taken(), 0u);
}

TEST(HashPermits, ProcessWidePermits) {
  hash_permit_take();
  // The count is shared by the whole process, so the exact figure holds only while nothing else
  // has a permit; the give below leaves it clean for later tests.
  EXPECT_EQ(hash_permits().taken(), 1u);
  hash_permit_give();
  EXPECT_EQ(hash_permits().taken(), 0u);
}

TEST(BatteryCheck, StateOrder) {
  struct Case {
    BatteryFlags flags;
    BatteryState state;
  };
  // Most rows set several flags together, because only a combination shows which flag wins.
  const Case cases[] = {
      {{.discharging = true, .charging = true}, BatteryState::Charging},
      {{.discharging = true, .charging = true, .critical = true}, BatteryState::Charging},
      {{.discharging = true, .critical = true}, BatteryState::Empty},
      {{.discharging = true}, BatteryState::Discharging},
      {{.power_on_line = true, .discharging = true}, BatteryState::Discharging},
      {{.power_on_line = true}, BatteryState::Full},
      {{}, BatteryState::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(battery_state(c.flags), c.state);
}

TEST(BatteryCheck, OnlyADischargingBatteryCounts) {
  struct Case {
    platform::BatteryReading reading;
    bool want;
  };
  // A critical battery that is also discharging counts as Empty, so the answer is false even
  // though its discharging flag is set.
  const Case cases[] = {
      {std::optional<BatteryFlags>(BatteryFlags{.discharging = true}), true},
      {std::optional<BatteryFlags>(BatteryFlags{.discharging = true, .charging = true}), false},
      {std::optional<BatteryFlags>(BatteryFlags{.discharging = true, .critical = true}), false},
      {std::optional<BatteryFlags>(BatteryFlags{.power_on_line = true}), false},
      {std::optional<BatteryFlags>{}, false},  // no battery
      {std::unexpected(std::string("Device voltage value is unknown")), false},
  };
  for (const auto& c : cases) {
    testing::FixedBattery battery(c.reading);
    EXPECT_EQ(battery_discharging(battery), c.want);
  }
}

GentlePacer pacer_with(float usage, platform::BatteryReading battery) {
  return GentlePacer(std::make_unique<testing::FixedCpuLoad>(usage),
                     std::make_unique<testing::FixedBattery>(std::move(battery)));
}

TEST(GentlePacer, BusyFromTheLimitUp) {
  // An empty reading stands for no battery; cpu_busy never consults it.
  const std::optional<BatteryFlags> none;
  EXPECT_TRUE(pacer_with(70.0f, none).cpu_busy());
  EXPECT_TRUE(pacer_with(100.0f, none).cpu_busy());
  EXPECT_FALSE(pacer_with(69.9f, none).cpu_busy());
  EXPECT_FALSE(pacer_with(std::numeric_limits<float>::quiet_NaN(), none).cpu_busy());
  EXPECT_EQ(pacer_with(0.0f, none).cpu_limit, 70.0f);
}

TEST(GentlePacer, AsksAfreshOnEveryQuestion) {
  auto cpu = std::make_unique<testing::FixedCpuLoad>(10.0f);
  auto battery = std::make_unique<testing::FixedBattery>(std::optional<BatteryFlags>(BatteryFlags{.discharging = true}));
  // The pacer takes ownership below, so plain pointers are kept to read the counters; they stay
  // valid as long as the pacer lives.
  auto* cpu_seen = cpu.get();
  auto* battery_seen = battery.get();
  GentlePacer pacer(std::move(cpu), std::move(battery));
  EXPECT_TRUE(pacer.on_battery());
  EXPECT_TRUE(pacer.on_battery());
  EXPECT_FALSE(pacer.cpu_busy());
  // Two battery questions make two reads and one processor question makes one refresh, so no
  // answer is cached and neither question touches the other's reader.
  EXPECT_EQ(battery_seen->reads, 2);
  EXPECT_EQ(cpu_seen->refreshes, 1);
}

TEST(GentlePacer, RealReadersAnswer) {
  // Whatever this machine is, both questions answer without failing.
  GentlePacer pacer = gentle_pacer_new();
  (void)pacer.on_battery();
  (void)pacer.cpu_busy();
}

}  // namespace
}  // namespace tavlin::sync
