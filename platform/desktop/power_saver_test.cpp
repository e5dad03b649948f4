#include "platform/desktop/power_saver.h"

#include <gtest/gtest.h>

#include "testing/dbus_stand_in.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;
using tavlin::testing::DbusStandIn;

std::string profile_xml(const std::string& interface) {
  return "<node><interface name='" + interface +
         "'><property name='ActiveProfile' type='s' access='readwrite'/></interface></node>";
}

// A power-profiles stand-in whose answer the test can change.
struct ProfileDaemon {
  // The name serves as both bus name and interface, as in the probe's own table. The handler
  // captures this->profile, because the parameter of the same name has been moved from; the member
  // is declared before stand_in so that it is set by then.
  explicit ProfileDaemon(std::string profile, bool answers = true,
                         std::string name = "net.hadess.PowerProfiles", std::string path = "/net/hadess/PowerProfiles")
      : profile(std::make_shared<std::string>(std::move(profile))),
        stand_in(name, path, profile_xml(name),
                 [shared = this->profile, answers](const std::string&, const std::string& method, GVariant*) -> DbusStandIn::Reply {
                   if (!answers || method != "Get") return {};
                   return DbusStandIn::property_reply(g_variant_new_string(shared->c_str()));
                 }) {}
  std::shared_ptr<std::string> profile;
  DbusStandIn stand_in;
};

class PowerSaverTest : public ::testing::Test {
 protected:
  tavlin::testing::SessionBusNames bus_names;  // first: held before any stand-in starts
  // A new probe has an empty cache, so tests that call this repeatedly see each change without
  // moving the clock.
  PowerSaverProbe probe() {
    return PowerSaverProbe({Bus::Session, sysfs.path(), [this] { return now; }, 500ms});
  }
  // Ends the word with a newline, which the probe has to ignore.
  void firmware_profile(const std::string& word) {
    tavlin::testing::write_file(sysfs / "firmware/acpi/platform_profile", word + "\n");
  }
  tavlin::testing::TempDir sysfs;
  std::chrono::steady_clock::time_point now{};
};

TEST_F(PowerSaverTest, TheDaemonsProfileDecides) {
  ProfileDaemon daemon("power-saver");
  EXPECT_TRUE(probe().saver_on());
  *daemon.profile = "balanced";
  EXPECT_FALSE(probe().saver_on());
  ASSERT_FALSE(daemon.stand_in.calls().empty());
  auto call = daemon.stand_in.calls().front();
  EXPECT_EQ(call.interface, "org.freedesktop.DBus.Properties");
  // The old name is asked first, and Get takes the interface and then the property.
  EXPECT_EQ(call.parameters, "('net.hadess.PowerProfiles', 'ActiveProfile')");
}

TEST_F(PowerSaverTest, TheNewerNameAnswersWhenTheOldOneIsAbsent) {
  // Only the newer name is owned here, so the first read has to fail as "no service" for the loop
  // to go on.
  ProfileDaemon daemon("power-saver", true, "org.freedesktop.UPower.PowerProfiles",
                       "/org/freedesktop/UPower/PowerProfiles");
  EXPECT_TRUE(probe().saver_on());
}

TEST_F(PowerSaverTest, WithoutTheDaemonTheFirmwareProfileDecides) {
  EXPECT_FALSE(probe().saver_on());  // no daemon, no sysfs file
  firmware_profile("low-power");
  EXPECT_TRUE(probe().saver_on());
  firmware_profile("performance");
  EXPECT_FALSE(probe().saver_on());
}

TEST_F(PowerSaverTest, ADaemonThatNeverAnswersGivesNoWithinTheTimeOut) {
  // The profile is "power-saver", so a yes here would mean that the missing answer was not treated
  // as a failure.
  ProfileDaemon daemon("power-saver", false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(probe().saver_on());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // a hang, not a timing rule
}

TEST_F(PowerSaverTest, TheAnswerIsKeptFiveSeconds) {
  ProfileDaemon daemon("power-saver");
  auto kept = probe();
  EXPECT_TRUE(kept.saver_on());
  *daemon.profile = "balanced";
  // 4999 ms is still inside the five seconds and gives the old yes; one more millisecond makes
  // 5000 and a new read.
  now += 4999ms;
  EXPECT_TRUE(kept.saver_on());
  now += 1ms;
  EXPECT_FALSE(kept.saver_on());
  // One read at the start and one at 5000 ms; the call at 4999 ms did not reach the daemon.
  EXPECT_EQ(daemon.stand_in.calls().size(), 2u);
}

}  // namespace
}  // namespace tavlin::platform
