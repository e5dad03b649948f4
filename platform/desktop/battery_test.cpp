/*
 * Runs SysfsBatteryReader against temporary folders laid out like the kernel's power-supply tree,
 * one subfolder per supply and one file per attribute. The battery helper gives a complete,
 * readable battery, and each test changes or drops the attributes it is about. A reading has two
 * layers: the outer one tells failure from success, the inner one whether a usable battery was
 * found.
 */
#include "platform/desktop/battery.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using Supply = std::map<std::string, std::string>;

// Ends each value with a newline, so the reader's trimming is exercised too.
void add_supply(const testing::TempDir& root, const std::string& name, const Supply& attributes) {
  for (const auto& [attribute, value] : attributes) testing::write_file(root / name / attribute, value + "\n");
}

// Holds what the reader needs to return flags: a charge and a voltage that are whole numbers, and
// a status.
Supply battery(const std::string& status) {
  return {{"type", "Battery"}, {"present", "1"}, {"status", status}, {"energy_now", "41230000"},
          {"voltage_now", "12100000"}, {"capacity_level", "Normal"}};
}

TEST(SysfsBattery, MissingFolderIsAnError) {
  testing::TempDir dir;
  SysfsBatteryReader reader(dir / "absent");
  EXPECT_FALSE(reader.first_battery().has_value());
}

// Having only a mains supply is a successful reading with no battery in it, unlike the missing
// folder above.
TEST(SysfsBattery, NoBatteryGivesNone) {
  testing::TempDir dir;
  add_supply(dir, "AC", {{"type", "Mains"}, {"online", "1"}});
  SysfsBatteryReader reader(dir.path());
  auto reading = reader.first_battery();
  ASSERT_TRUE(reading.has_value());
  EXPECT_FALSE(reading->has_value());
}

TEST(SysfsBattery, ReadsTheFlagsOfTheBattery) {
  struct Case {
    std::string status;
    std::string level;
    bool mains_online;
    BatteryFlags want;
  };
  // Outside power follows from an online mains supply or from the status alone: "Full" sets it
  // here with the mains offline. "Low" does not count as critical, and an unknown status sets no
  // flag.
  const Case cases[] = {
      {"Discharging", "Normal", false, {.power_on_line = false, .discharging = true}},
      {"Charging", "Low", true, {.power_on_line = true, .charging = true}},
      {"Not charging", "Full", true, {.power_on_line = true}},
      {"Full", "Full", false, {.power_on_line = true}},
      {"Discharging", "Critical", false, {.discharging = true, .critical = true}},
      {"Unknown", "Unknown", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + " " + c.level);
    testing::TempDir dir;
    auto bat = battery(c.status);
    bat["capacity_level"] = c.level;
    add_supply(dir, "BAT0", bat);
    add_supply(dir, "AC", {{"type", "Mains"}, {"online", c.mains_online ? "1" : "0"}});
    SysfsBatteryReader reader(dir.path());
    auto reading = reader.first_battery();
    ASSERT_TRUE(reading.has_value()) << reading.error();
    // Checked before the double dereference below, which needs both layers to hold a value.
    ASSERT_TRUE(reading->has_value());
    const BatteryFlags& got = **reading;
    EXPECT_EQ(got.power_on_line, c.want.power_on_line);
    EXPECT_EQ(got.discharging, c.want.discharging);
    EXPECT_EQ(got.charging, c.want.charging);
    EXPECT_EQ(got.critical, c.want.critical);
  }
}

TEST(SysfsBattery, SkipsRelativeAndDeviceBatteries) {
  testing::TempDir dir;
  add_supply(dir, "BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "80"}});
  add_supply(dir, "BAT1", battery("Discharging"));
  auto mouse = battery("Charging");
  mouse["scope"] = "Device";
  // Sorts before BAT0 and BAT1, so the reader meets the mouse first and has to pass over it by its
  // scope.
  add_supply(dir, "AMOUSE", mouse);
  SysfsBatteryReader reader(dir.path());
  auto reading = reader.first_battery();
  ASSERT_TRUE(reading.has_value()) << reading.error();
  ASSERT_TRUE(reading->has_value());
  // Only BAT1 is discharging; the two batteries to be skipped say "Charging", so this flag shows
  // which one was used.
  EXPECT_TRUE((*reading)->discharging);
}

TEST(SysfsBattery, UnknownCapacityOrVoltageFailsTheRead) {
  testing::TempDir dir;
  auto bat = battery("Discharging");
  bat.erase("energy_now");
  // With energy_now gone the reader falls back to charge_now, whose text is not a number. That
  // fails the read instead of skipping the battery.
  bat["charge_now"] = "unknown";
  add_supply(dir, "BAT0", bat);
  SysfsBatteryReader reader(dir.path());
  EXPECT_EQ(reader.first_battery().error(), "Device capacity value is unknown");

  testing::TempDir other;
  bat = battery("Discharging");
  // The charge stays valid because it is checked before the voltage. A missing voltage file gives
  // the same error as one without a number.
  bat.erase("voltage_now");
  add_supply(other, "BAT0", bat);
  SysfsBatteryReader second(other.path());
  EXPECT_EQ(second.first_battery().error(), "Device voltage value is unknown");
}

}  // namespace
}  // namespace tavlin::platform
