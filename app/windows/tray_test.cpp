/*
 * Checks the tray code against a recording tray that keeps the menu, tooltip and image it is given
 * and lets a test make a choice. TrayAppTest registers that tray with the loop before anything is
 * built; ThemeTest adds a private bus for the settings portal and ends the watcher thread
 * afterwards. Colours are judged by single bytes of the drawn image. Work that runs on other
 * threads is waited for, while direct calls are checked at once.
 */
#include "app/windows/tray.h"

#include <gtest/gtest.h>

#include "app/testing/command_harness_test.h"
#include "app/ui/tray_image.h"
#include "platform/desktop/appearance_bridge.h"
#include "platform/desktop/recording_tray.h"
#include "platform/registry/registry.h"
#include "testing/tray_desktop.h"
#include "testing/wait_until.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::kPersonalizeKey;
using platform::RegValue;
using tavlin::testing::wait_until;

class TrayAppTest : public ::testing::Test {
 protected:
  TrayAppTest() {
    // Registered first, so tray_of finds this tray and makes none on the desktop.
    h.app->manage<platform::TrayIcon>(tray);
  }

  std::uint8_t rim_red() {
    auto image = tray->image();
    // Red byte of the pixel in row 24, column 18 of an image 32 wide with four bytes a pixel: (24
    // * 32 + 18) * 4 = 3144. Without an image the answer is 0, which matches neither rim colour
    // the tests expect, 32 or 255.
    return image ? image->rgba[(24 * 32 + 18) * 4] : 0;
  }

  test::CommandHarness h;
  std::shared_ptr<platform::RecordingTray> tray = std::make_shared<platform::RecordingTray>();
};

TEST_F(TrayAppTest, BuildsTheMenuTooltipAndImage) {
  ASSERT_TRUE(build_tray_icon(h.app));
  const auto menu = tray->menu();
  ASSERT_EQ(menu.size(), 9u);
  EXPECT_EQ(std::ranges::count_if(menu, [](const auto& e) { return e.separator_before; }), 2);
  EXPECT_EQ(menu[2].id, "pause");
  EXPECT_EQ(menu[2].label, "Pause syncing");
  EXPECT_EQ(tray->tooltip(), "Tavlin");
  ASSERT_TRUE(tray->image());
  EXPECT_EQ(tray->image()->width, 32u);
}

TEST_F(TrayAppTest, ChoicesRunOnlyOnceTheStateAndEngineAreThere) {
  ASSERT_TRUE(build_tray_icon(h.app));
  tray->choose("pause");  // nothing is registered yet: no action
  h.register_state();
  tray->choose("pause");  // still no engine
  h.register_engine();
  h.engine->set({status::Paused{}, {}, {}, {}, 0});
  tray->choose("pause");  // the menu's "Pause syncing" resumes a paused sync
  // The choice runs on its own thread, hence the wait. Exactly two calls are expected, since the
  // two earlier choices must not have reached the engine: "status" finds the pause, then "resume"
  // ends it.
  ASSERT_TRUE(wait_until([&] { return h.engine->calls().size() == 2; }, "the tray action"));
  EXPECT_EQ(h.engine->calls(), (std::vector<std::string>{"status", "resume"}));

  ::testing::internal::CaptureStderr();
  // Called directly rather than through the menu, so the line is written before the capture is
  // read.
  tray_action(h.app, "no-such-thing");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tray: no-such-thing: unknown action: no-such-thing\n");
}

TEST_F(TrayAppTest, UpdatesRedrawFromTheTwoBytes) {
  ASSERT_TRUE(build_tray_icon(h.app));
  tray_state_index.store(3);
  update_tray_icon(h.app);
  // Storing the byte redraws nothing by itself: the pixel read next still comes from the image
  // drawn for state 3.
  tray_state_index.store(0);
  EXPECT_EQ(tray->image()->rgba[(24 * 32 + 24) * 4], 234);
  set_tray_tooltip(h.app, "Syncing 2 files");
  EXPECT_EQ(tray->tooltip(), "Syncing 2 files");
}

class ThemeTest : public TrayAppTest {
 protected:
  tavlin::testing::SessionBusNames bus_names;
  void TearDown() override {
    // Ends the watcher thread of the test.
    (void)platform::registry().delete_tree(Hive::CurrentUser, kPersonalizeKey);
    // The flag outlives the fixture, so it is put back to dark for the next test.
    light_theme_flag.store(false);
  }
};

// The portal's numbers are 1 for dark, 2 for light and 0 for no preference.
TEST_F(ThemeTest, ThePortalsSchemeTurnsTheRim) {
  tavlin::testing::FakeSettingsPortal portal(1);
  auto bridge = platform::start_appearance_bridge(platform::registry());
  ASSERT_TRUE(bridge) << bridge.error();
  auto& reg = platform::registry();
  // The fallback 9 is neither setting, so a missing value fails the check instead of passing as
  // dark.
  EXPECT_EQ(reg.get_dword(Hive::CurrentUser, kPersonalizeKey, "SystemUsesLightTheme").value_or(9), 0u);
  EXPECT_EQ(reg.get_dword(Hive::CurrentUser, kPersonalizeKey, "AppsUseLightTheme").value_or(9), 0u);
  ASSERT_TRUE(build_tray_icon(h.app));
  start_theme_watcher(h.app);
  EXPECT_EQ(rim_red(), 32);

  portal.change(2);
  EXPECT_TRUE(wait_until([&] { return rim_red() == 255; }, "a white rim", std::chrono::seconds(1)));
  // The panel's value is written first: the windows' value may follow the redraw.
  EXPECT_TRUE(wait_until(
      [&] { return reg.get_dword(Hive::CurrentUser, kPersonalizeKey, "AppsUseLightTheme").value_or(9) == 1u; },
      "light windows", std::chrono::seconds(1)));
  const auto images = std::ranges::count(tray->calls(), std::string("image"));
  // An unrelated value under the watched key must not redraw the icon. The count may therefore
  // grow by one only, for the change of scheme that follows.
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, kPersonalizeKey, "ColorPrevalence", RegValue::dword(1)));
  portal.change(0);  // no preference: a dark panel, light windows
  EXPECT_TRUE(wait_until([&] { return rim_red() == 32; }, "a dark rim again", std::chrono::seconds(1)));
  EXPECT_EQ(std::ranges::count(tray->calls(), std::string("image")), images + 1);
  EXPECT_EQ(reg.get_dword(Hive::CurrentUser, kPersonalizeKey, "AppsUseLightTheme").value_or(9), 1u);
}

TEST_F(ThemeTest, WithoutAPortalNothingIsWrittenAndAMissingKeyEndsTheWatcher) {
  auto bridge = platform::start_appearance_bridge(platform::registry());
  ASSERT_TRUE(bridge) << bridge.error();
  auto& reg = platform::registry();
  EXPECT_TRUE(reg.open_key(Hive::CurrentUser, kPersonalizeKey, platform::Access::Read));
  EXPECT_FALSE(reg.get_dword(Hive::CurrentUser, kPersonalizeKey, "SystemUsesLightTheme"));
  EXPECT_FALSE(reg.get_dword(Hive::CurrentUser, kPersonalizeKey, "AppsUseLightTheme"));
  EXPECT_FALSE(system_uses_light_theme());

  // Whether the deletion comes before the loop opens the key or while it waits, the loop must
  // return; otherwise the join would hang.
  std::thread watcher([&] { theme_watch_loop(h.app, false); });
  ASSERT_TRUE(reg.delete_tree(Hive::CurrentUser, kPersonalizeKey));
  watcher.join();
  theme_watch_loop(h.app, false);  // no key at all: returns at once
}

}  // namespace
}  // namespace tavlin::app
