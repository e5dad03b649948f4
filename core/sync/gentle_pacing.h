// Gentle pacing of background hashing: a process-wide limit of two hashing jobs at once, and the
// pacer that slows a job down while the computer runs on battery or its processor is busy.
#pragma once

#include <cstdint>
#include <memory>

#include "base/guarded.h"
#include "core/index/fingerprint.h"
#include "platform/desktop/battery.h"
#include "platform/desktop/cpu_load.h"

namespace tavlin::sync {

class HashPermits {
 public:
  static constexpr std::uint64_t kLimit = 2;

  // Blocks until fewer than the limit are taken, then takes one.
  void take();
  // Gives one back and wakes one waiting taker.
  void give();

  std::uint64_t taken();
  std::uint64_t waiting();

 private:
  struct Counts {
    std::uint64_t taken = 0;
    std::uint64_t waiting = 0;
  };
  Guarded<Counts> counts_{"hash permits"};
};

// The one set of permits of the process, made on first use.
HashPermits& hash_permits();
void hash_permit_take();
void hash_permit_give();

// Holds one permit from construction to destruction.
class HashPermit {
 public:
  explicit HashPermit(HashPermits& permits = hash_permits()) : permits_(permits) { permits_.take(); }
  ~HashPermit() { permits_.give(); }
  HashPermit(const HashPermit&) = delete;
  HashPermit& operator=(const HashPermit&) = delete;

 private:
  HashPermits& permits_;
};

enum class BatteryState { Unknown, Charging, Discharging, Empty, Full };

// Charging wins over everything, then critical, then discharging, then outside power.
BatteryState battery_state(const platform::BatteryFlags& flags);
// True only when a battery was read and it is discharging; every failure answers false.
bool battery_discharging(platform::BatteryReader& reader);

class GentlePacer : public index::HashPacer {
 public:
  static constexpr float kCpuLimit = 70.0f;

  GentlePacer(std::unique_ptr<platform::CpuLoadReader> cpu, std::unique_ptr<platform::BatteryReader> battery);

  bool on_battery() override;
  // Refreshes the processor reading; at or above the limit is busy, an unknown figure is not.
  bool cpu_busy() override;

  float cpu_limit = kCpuLimit;

 private:
  std::unique_ptr<platform::CpuLoadReader> cpu_;
  std::unique_ptr<platform::BatteryReader> battery_;
};

// A pacer over this computer's battery and processor counters.
GentlePacer gentle_pacer_new();

}  // namespace tavlin::sync
