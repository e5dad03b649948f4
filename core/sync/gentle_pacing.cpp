/*
 * Limits how many hashing jobs run at once and answers whether a job should slow down. Takers and
 * givers meet in one guarded pair of counts, while the pacer asks its two readers anew at each
 * question and keeps no earlier answer.
 */
#include "core/sync/gentle_pacing.h"

#include <cmath>

namespace tavlin::sync {

void HashPermits::take() {
  auto held = counts_.lock();
  ++held->waiting;
  held.wait([](const Counts& counts) { return counts.taken < kLimit; });
  // Both counts change under the same hold, so no reader sees a taker counted twice or not at all.
  --held->waiting;
  ++held->taken;
}

void HashPermits::give() {
  counts_.with([](Counts& counts) {
    // The count is unsigned: a give with nothing taken would otherwise wrap it round and block
    // every later take.
    if (counts.taken > 0) --counts.taken;
  });
  counts_.notify_one();
}

std::uint64_t HashPermits::taken() { return counts_.copy().taken; }

std::uint64_t HashPermits::waiting() { return counts_.copy().waiting; }

HashPermits& hash_permits() {
  static HashPermits permits;
  return permits;
}

void hash_permit_take() { hash_permits().take(); }
void hash_permit_give() { hash_permits().give(); }

BatteryState battery_state(const platform::BatteryFlags& flags) {
  if (flags.charging) return BatteryState::Charging;
  if (flags.critical) return BatteryState::Empty;
  if (flags.discharging) return BatteryState::Discharging;
  if (flags.power_on_line) return BatteryState::Full;
  return BatteryState::Unknown;
}

bool battery_discharging(platform::BatteryReader& reader) {
  auto reading = reader.first_battery();
  // Two layers: the reading itself may have failed, or it succeeded and found no battery.
  if (!reading || !reading->has_value()) return false;
  return battery_state(**reading) == BatteryState::Discharging;
}

GentlePacer::GentlePacer(std::unique_ptr<platform::CpuLoadReader> cpu, std::unique_ptr<platform::BatteryReader> battery)
    : cpu_(std::move(cpu)), battery_(std::move(battery)) {}

bool GentlePacer::on_battery() { return battery_discharging(*battery_); }

bool GentlePacer::cpu_busy() {
  const float usage = cpu_->refresh_usage();
  return !std::isnan(usage) && usage >= cpu_limit;
}

GentlePacer gentle_pacer_new() {
  return GentlePacer(std::make_unique<platform::ProcStatCpuLoad>(), std::make_unique<platform::SysfsBatteryReader>());
}

}  // namespace tavlin::sync
