#include "core/sync/gentle_pacing.h"

#include <cmath>
#include <exception>

#include "base/guarded.h"

namespace tavlin::sync {

// The mutex held with the poison rule of Guarded: a thread that unwinds while holding it leaves the
// count unknown, and every later lock is fatal.
class HashPermits::Held {
 public:
  explicit Held(HashPermits& owner) : owner_(owner), lock(owner.mutex_), unwinding_(std::uncaught_exceptions()) {
    if (owner_.poisoned_) throw PoisonedLock("fatal: a lock was poisoned: hash permits");
  }
  ~Held() {
    if (std::uncaught_exceptions() > unwinding_) owner_.poisoned_ = true;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  HashPermits& owner_;
  std::unique_lock<std::mutex> lock;
  int unwinding_;
};

void HashPermits::take() {
  Held held(*this);
  ++waiting_;
  freed_.wait(held.lock, [this] { return taken_ < limit_; });
  --waiting_;
  ++taken_;
}

void HashPermits::give() {
  {
    Held held(*this);
    if (taken_ > 0) --taken_;
  }
  freed_.notify_one();
}

std::uint64_t HashPermits::taken() {
  Held held(*this);
  return taken_;
}

std::uint64_t HashPermits::waiting() {
  Held held(*this);
  return waiting_;
}

HashPermits& hash_permits() {
  static HashPermits permits;
  return permits;
}

void hash_permit_take() { hash_permits().take(); }
void hash_permit_give() { hash_permits().give(); }

BatteryState battery_state(const platform::BatteryFlags& flags) {
  if (flags.charging) return BatteryState::charging;
  if (flags.critical) return BatteryState::empty;
  if (flags.discharging) return BatteryState::discharging;
  if (flags.power_on_line) return BatteryState::full;
  return BatteryState::unknown;
}

bool battery_discharging(platform::BatteryReader& reader) {
  auto reading = reader.first_battery();
  if (!reading || !reading->has_value()) return false;
  return battery_state(**reading) == BatteryState::discharging;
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
