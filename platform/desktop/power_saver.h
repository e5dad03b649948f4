// Whether the computer saves power: power-profiles-daemon's active profile is "power-saver", or else
// the firmware's platform profile (/sys/firmware/acpi/platform_profile) reads "low-power". Anything
// else, and any failure, answers no. The answer is kept 5 s, since the watch loop asks per file.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/desktop/cached_answer.h"
#include "platform/desktop/dbus_call.h"

namespace tavlin::platform {

struct PowerSaverOptions {
  Bus bus = Bus::System;
  std::filesystem::path sysfs_root = "/sys";
  SteadyNow now = std::chrono::steady_clock::now;
  std::chrono::milliseconds timeout{500};
};

class PowerSaverProbe {
 public:
  explicit PowerSaverProbe(PowerSaverOptions options = {});
  bool saver_on();

 private:
  bool ask() const;
  PowerSaverOptions options_;
  CachedAnswer cache_;
};

// The process's probe on the system bus and the real sysfs.
bool power_saver_on();

}  // namespace tavlin::platform
