/*
 * Asks the power profiles daemon, then the firmware's file, whether power is being saved, and
 * caches the result. The daemon is tried under two bus names, and the second is tried only when
 * the first has no owner.
 */
#include "platform/desktop/power_saver.h"

#include <fstream>
#include <string>

#include "platform/desktop/dbus_call.h"

namespace tavlin::platform {

namespace {

// The daemon's old name first; newer releases answer under both.
constexpr DbusTarget kProfileServices[] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
};

bool daemon_says_saver(Bus bus, std::chrono::milliseconds timeout) {
  for (const auto& service : kProfileServices) {
    auto value = read_property(bus, service, "ActiveProfile", timeout);
    if (value) {
      // An answer of another type ends the search as a no, without asking the second name.
      if (!g_variant_is_of_type(value->get(), G_VARIANT_TYPE_STRING)) return false;
      return std::string(g_variant_get_string(value->get(), nullptr)) == "power-saver";
    }
    // A daemon that is there but does not answer in time would not answer under its other name either.
    if (value.error().kind != DbusFailure::Kind::NoService) return false;
  }
  return false;
}

bool firmware_says_low_power(const std::filesystem::path& sysfs_root) {
  std::ifstream in(sysfs_root / "firmware" / "acpi" / "platform_profile");
  std::string word;
  // Reading a word drops the trailing newline, so "low-power\n" matches; a missing or empty file
  // fails the read and gives false.
  return in >> word && word == "low-power";
}

}  // namespace

PowerSaverProbe::PowerSaverProbe(PowerSaverOptions options)
    : options_(std::move(options)), cache_("power saver answer", std::chrono::seconds(5), options_.now) {}

bool PowerSaverProbe::saver_on() {
  return cache_.get([this] { return ask(); });
}

bool PowerSaverProbe::ask() const {
  // The file is read whenever the daemon's part gives false, also when it answered with another
  // profile, so "balanced" with a firmware "low-power" is a yes.
  return daemon_says_saver(options_.bus, options_.timeout) || firmware_says_low_power(options_.sysfs_root);
}

bool power_saver_on() {
  static PowerSaverProbe probe;
  return probe.saver_on();
}

}  // namespace tavlin::platform
