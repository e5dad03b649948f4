#include "platform/desktop/battery.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace tavlin::platform {
namespace {

namespace fs = std::filesystem;

// One attribute file of a supply, without its line end; none when it is missing or unreadable.
std::optional<std::string> attribute(const fs::path& supply, const char* name) {
  std::ifstream in(supply / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

bool is_number(const std::optional<std::string>& text) {
  if (!text || text->empty()) return false;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  return ec == std::errc{} && end == text->data() + text->size();
}

}  // namespace

SysfsBatteryReader::SysfsBatteryReader(fs::path root) : root_(std::move(root)) {}

BatteryReading SysfsBatteryReader::first_battery() {
  std::error_code ec;
  fs::directory_iterator it(root_, ec);
  if (ec) return std::unexpected("cannot list power supplies: " + ec.message());
  std::vector<fs::path> supplies;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected("cannot list power supplies: " + ec.message());
    supplies.push_back(it->path());
  }
  // Directory order is arbitrary; the first battery has to be the same one on every call.
  std::sort(supplies.begin(), supplies.end());

  bool outside_power = false;
  std::vector<fs::path> batteries;
  for (const auto& supply : supplies) {
    auto type = attribute(supply, "type");
    if (!type) continue;
    if (*type == "Battery") {
      // A mouse's or a headset's battery says nothing about how the computer is powered.
      if (attribute(supply, "scope") == "Device") continue;
      if (attribute(supply, "present") == "0") continue;
      batteries.push_back(supply);
    } else if (attribute(supply, "online") == "1") {
      outside_power = true;
    }
  }

  for (const auto& battery : batteries) {
    auto energy = attribute(battery, "energy_now");
    auto charge = attribute(battery, "charge_now");
    // A battery that gives only a percentage reports relative capacity and is never used.
    if (!energy && !charge) continue;
    if (!is_number(energy ? energy : charge)) return std::unexpected("Device capacity value is unknown");
    if (!is_number(attribute(battery, "voltage_now"))) return std::unexpected("Device voltage value is unknown");

    auto status = attribute(battery, "status");
    if (!status) return std::unexpected("cannot read the battery status");
    BatteryFlags flags;
    flags.charging = *status == "Charging";
    flags.discharging = *status == "Discharging";
    flags.power_on_line = outside_power || *status == "Full" || *status == "Not charging";
    flags.critical = attribute(battery, "capacity_level") == "Critical";
    return flags;
  }
  return std::optional<BatteryFlags>{};
}

}  // namespace tavlin::platform
