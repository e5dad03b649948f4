// Battery facts of this computer, read from the kernel's power-supply folder (/sys/class/power_supply).
// The reader reports the power-state flags of the first battery that gives its charge in absolute
// units; deciding what the flags mean is the caller's business.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tavlin::platform {

// The power-state flags of one battery. Several may be set at once.
struct BatteryFlags {
  bool power_on_line = false;  // the computer draws on outside power
  bool discharging = false;
  bool charging = false;
  bool critical = false;
};

// none: no battery that reports an absolute charge; an error text: the battery could not be read.
using BatteryReading = std::expected<std::optional<BatteryFlags>, std::string>;

class BatteryReader {
 public:
  virtual ~BatteryReader() = default;
  // Reads afresh on every call; nothing is cached.
  virtual BatteryReading first_battery() = 0;
};

// Reads the supplies under root (normally /sys/class/power_supply).
class SysfsBatteryReader : public BatteryReader {
 public:
  explicit SysfsBatteryReader(std::filesystem::path root = "/sys/class/power_supply");
  BatteryReading first_battery() override;

 private:
  std::filesystem::path root_;
};

}  // namespace tavlin::platform
