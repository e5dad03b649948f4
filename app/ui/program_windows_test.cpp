/*
 * Runs the window functions and the commands built on them against a recording host, and checks
 * the requests it received. Most expectations are exact lists or fixed positions in that list, so
 * the order of host calls is under test as well as their content. The harness supplies the app,
 * the host and the command calls; the popover's placement is absent until a test calls
 * register_placement. Theme tests write to the registry that is_dark_theme reads, so the value
 * must be set before the window whose colour is checked.
 */
#include "app/ui/program_windows.h"

#include <gtest/gtest.h>

#include <map>

#include "app/testing/command_harness_test.h"
#include "platform/registry/registry.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using platform::LogicalSize;
using platform::PhysicalPosition;
using platform::WindowRequest;
using test::CommandHarness;

// Has to match the key that is_dark_theme reads, or the value set here would go unseen.
constexpr const char* kPersonalize = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The trace of one show_and_focus call, in its order.
std::vector<WindowRequest> brought_forward(const std::string& label) {
  return {{"show", label, ""}, {"unminimize", label, ""}, {"focus", label, ""}};
}

// A failed ASSERT here leaves only this helper and the calling test carries on, though it is
// marked as failed.
void set_light_theme_value(std::uint32_t value) {
  auto& registry = platform::registry();
  ASSERT_TRUE(registry.create_key(platform::Hive::CurrentUser, kPersonalize));
  ASSERT_TRUE(registry.set_value(platform::Hive::CurrentUser, kPersonalize, "AppsUseLightTheme",
                                 platform::RegValue::dword(value)));
}

TEST(CommandsWindows, OpenPreferencesTwiceMakesOneWindow) {
  CommandHarness h;
  EXPECT_EQ(h.call("open_preferences").value, nullptr);
  EXPECT_EQ(h.call("open_preferences").value, nullptr);
  // Seven requests in all: one create, then three to bring the window forward for each call. The
  // colour is 30, 31, 32 in hex, the dark background, because no theme value has been set.
  std::vector<WindowRequest> want{{"create", "prefs", "prefs.html|Tavlin preferences|760x520|#1e1f20"}};
  for (int i = 0; i < 2; ++i) {
    for (const auto& r : brought_forward("prefs")) want.push_back(r);
  }
  EXPECT_EQ(h.host->requests(), want);
}

TEST(CommandsWindows, OpenWindowsByTheirTables) {
  CommandHarness h;
  // Set before the first window opens, which gives the white background expected below.
  set_light_theme_value(1);
  EXPECT_EQ(h.call("open_sign_in").value, nullptr);
  EXPECT_EQ(h.call("open_status_window").value, nullptr);
  ASSERT_TRUE(show_setup_window(h.app, "setup.html#2"));
  const auto requests = h.host->requests();
  // Four requests for each of the two new windows, and three for the set-up window that is already
  // open. That puts the creates at 0 and 4.
  ASSERT_EQ(requests.size(), 11u);
  EXPECT_EQ(requests[0], (WindowRequest{"create", "setup", "setup.html|Tavlin|400x440|#ffffff"}));
  EXPECT_EQ(requests[4], (WindowRequest{"create", "status", "status.html|Tavlin status|640x680|#ffffff"}));
  // An open set-up window keeps the page it shows.
  EXPECT_EQ(h.host->find("setup")->page, "setup.html");
  // The window must be gone for the next call to create it. With an open one the call would only
  // bring it forward, where failures are dropped.
  ASSERT_TRUE(h.host->close("status"));
  h.host->fail_next("the window system said no");
  EXPECT_EQ(h.call("open_status_window").value, "the window system said no");
}

// Keeps the frame each window was created with.
class FrameKeepingHost : public platform::RecordingWindowHost {
 public:
  // The recorded text of a create holds page, title, size and background but not the frame, so the
  // frame is noted here by label before the base class does its recording.
  WindowResult create(const platform::WindowSpec& spec) override {
    frames[spec.label] = spec.frame;
    return RecordingWindowHost::create(spec);
  }
  std::map<std::string, platform::WindowFrame> frames;
};

TEST(CommandsWindows, EachWindowIsCreatedWithItsFrame) {
  CommandHarness h;
  auto host = std::make_shared<FrameKeepingHost>();
  // Takes the place of the harness's host. The window functions ask the app for the host in each
  // call, so they use this one from here on.
  h.app->set_window_host(host);
  ASSERT_TRUE(show_popover(h.app, "popover.html", std::nullopt));
  ASSERT_TRUE(show_setup_window(h.app, "setup.html"));
  ASSERT_TRUE(show_status_window(h.app));
  ASSERT_TRUE(show_prefs_window(h.app, "prefs.html"));
  using platform::WindowFrame;
  const WindowFrame fixed{true, false, false, true, std::nullopt};
  // Comparing whole maps also fails on a missing window or one too many.
  EXPECT_EQ(host->frames, (std::map<std::string, WindowFrame>{
                              {"popover", WindowFrame{false, false, true, false, std::nullopt}},
                              {"setup", fixed},
                              {"status", WindowFrame{true, true, false, true, LogicalSize{360, 360}}},
                              {"prefs", fixed}}));
}

TEST(CommandsWindows, ThemeFromAnOpenWindowElseTheRegistry) {
  CommandHarness h;
  EXPECT_TRUE(is_dark_theme(h.app)) << "nothing readable counts as dark";
  set_light_theme_value(0);
  EXPECT_TRUE(is_dark_theme(h.app));
  set_light_theme_value(1);
  EXPECT_FALSE(is_dark_theme(h.app));
  ASSERT_TRUE(h.host->create({"status", "status.html", "Tavlin status", {640, 680}, std::nullopt, {}}));
  // The registry still says light at this point, so a dark result can only come from the open
  // window.
  h.host->set_colour_scheme(platform::ColourScheme::Dark);
  EXPECT_TRUE(is_dark_theme(h.app));
}

TEST(CommandsWindows, PreferencesFollowASectionOfAnOpenWindow) {
  struct Case {
    const char* page;
    std::optional<std::string> script;
  };
  // Only the first "#" splits the page, so a later one stays in the fragment. A "#" with nothing
  // after it still gives a script, which sets an empty hash.
  const Case cases[] = {
      {"prefs.html", std::nullopt},
      {"prefs.html#folders", R"(location.hash = "folders")"},
      {"prefs.html#a\"b\\c#d", R"(location.hash = "a\"b\\c#d")"},
      {"prefs.html#", R"(location.hash = "")"},
  };
  for (const Case& c : cases) EXPECT_EQ(location_hash_script(c.page), c.script) << c.page;

  CommandHarness h;
  ASSERT_TRUE(show_prefs_window(h.app, "prefs.html#account"));
  EXPECT_EQ(h.host->requests().size(), 4u) << "a new window gets the page itself, no script";
  ASSERT_TRUE(show_prefs_window(h.app, "prefs.html#it's \"here\""));
  // Index 4 follows the four requests of the first opening, so the script runs before the window
  // is brought forward. The apostrophe needs no escape inside double quotes.
  EXPECT_EQ(h.host->requests()[4], (WindowRequest{"run_script", "prefs", R"(location.hash = "it's \"here\"")"}));
}

TEST(CommandsPopover, ResizeIsLimitedAndKeepsTheAnchor) {
  CommandHarness h;
  h.register_placement();
  // Requests 0 and 1 are the create and the size, which leaves the move at 2. The anchor is 1912,
  // 1024, so the corner is 1912 - 360 = 1552 and 1024 - 420 = 604.
  ASSERT_TRUE(show_popover(h.app, "popover.html", std::nullopt));
  // No tray rectangle: right edge 8 px inside the monitor, bottom above a 48 px task bar.
  EXPECT_EQ(h.host->requests()[2], (WindowRequest{"move", "popover", "1552,604"}));
  struct Case {
    json height;
    double size;
    std::int32_t top;
  };
  // Each top is 1024 less the height after the limits: 80 is raised to 120 and gives 904, 900 is
  // cut to 640 and gives 384, and 300.5 comes out as 301 and gives 723.
  const Case cases[] = {{80, 120, 904}, {900, 640, 384}, {300.5, 301, 723}, {120, 120, 904}, {640, 640, 384}};
  for (const Case& c : cases) {
    EXPECT_EQ(h.call("popover_resize", {{"height", c.height}}).value, nullptr) << c.height;
    EXPECT_EQ(h.host->inner_size("popover"), (LogicalSize{360, c.size})) << c.height;
    EXPECT_EQ(h.host->requests().back(), (WindowRequest{"move", "popover", "1552," + std::to_string(c.top)}))
        << c.height;
  }
  const auto before = h.host->requests().size();
  // A height sent as a string is refused before the host is asked for anything, so the size is
  // still that of the last row.
  EXPECT_FALSE(h.call("popover_resize", {{"height", "300"}}).resolved);
  EXPECT_EQ(h.host->requests().size(), before);
  EXPECT_EQ(h.host->inner_size("popover"), (LogicalSize{360, 640}));
}

TEST(CommandsPopover, WithoutAPlacementItIsSizedButNotMoved) {
  CommandHarness h;
  ASSERT_TRUE(show_popover(h.app, "popover.html", TrayRect{1700, 1040, 24, 40}));
  ASSERT_TRUE(show_popover(h.app, "popover.html", std::nullopt));
  // There is no move in the list even though a tray rectangle was passed, since there is no record
  // to keep the anchor in. The second call finds the popover open and adds just the three requests
  // that bring it forward.
  std::vector<WindowRequest> want{{"create", "popover", "popover.html|Tavlin|360x420|#1e1f20"},
                                  {"set_inner_size", "popover", "360x420"}};
  for (int i = 0; i < 2; ++i) {
    for (const auto& r : brought_forward("popover")) want.push_back(r);
  }
  EXPECT_EQ(h.host->requests(), want);
}

TEST(CommandsWindows, CloseThisWindowClosesTheCaller) {
  CommandHarness h;
  ASSERT_TRUE(h.host->create({"setup", "setup.html", "Tavlin", {400, 440}, std::nullopt, {}}));
  // The last argument is the label of the window the command is called from, and so the one it
  // closes. The second call below finds no such window and is rejected with the host's text.
  EXPECT_EQ(h.call("close_this_window", json::object(), "setup").value, nullptr);
  EXPECT_FALSE(h.host->find("setup"));
  const test::Outcome gone = h.call("close_this_window", json::object(), "setup");
  EXPECT_FALSE(gone.resolved);
  EXPECT_EQ(gone.value, "no window labelled setup");
}

TEST(PopoverToggle, ClicksFocusLossAndTheReopenGuard) {
  CommandHarness h;
  h.register_placement();
  auto placement = h.app->try_get<PopoverPlacement>();
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(5));
  // Captured by reference, so adding to now moves the clock for both the focus-loss note and the
  // guard.
  placement->now = [&now] { return now; };
  const TrayRect icon{1880, 1050, 24, 24};

  ASSERT_TRUE(toggle_popover(h.app, icon));
  EXPECT_EQ(h.host->open_labels(), (std::vector<std::string>{"popover"}));
  ASSERT_TRUE(toggle_popover(h.app, icon));  // a click on the open popover closes it
  EXPECT_TRUE(h.host->open_labels().empty());
  // Still empty after a close by click, which is why the next toggle opens without any wait.
  EXPECT_FALSE(placement->anchor.copy().last_closed);

  // A click that takes the focus from the open popover: focus loss first, then the click finds none.
  ASSERT_TRUE(toggle_popover(h.app, icon));
  // Reaches on_popover_window_event through the subscription made when the popover was first
  // opened.
  h.host->user_focus("popover", false);
  EXPECT_TRUE(h.host->open_labels().empty());
  EXPECT_EQ(placement->anchor.copy().last_closed, now);
  // One millisecond inside the guard: the call succeeds but opens nothing.
  now += std::chrono::milliseconds(399);
  ASSERT_TRUE(toggle_popover(h.app, icon));
  EXPECT_TRUE(h.host->open_labels().empty());
  // Now 500 ms after the focus loss, as the swallowed click did not restart the wait.
  now += std::chrono::milliseconds(101);
  ASSERT_TRUE(toggle_popover(h.app, icon));
  EXPECT_EQ(h.host->open_labels(), (std::vector<std::string>{"popover"}));

  // Other windows' events and focus gains change nothing.
  h.host->user_focus("popover", true);
  h.host->user_focus("status", false);
  EXPECT_EQ(h.host->open_labels(), (std::vector<std::string>{"popover"}));
}

TEST(PopoverToggle, RaisingTheSetUpWindowKeepsItsPage) {
  CommandHarness h;
  raise_setup_window(h.app);
  ASSERT_TRUE(h.host->find("setup"));
  EXPECT_EQ(h.host->find("setup")->page, "setup.html#2");
  ASSERT_TRUE(show_setup_window(h.app, "setup.html"));  // stands for a window already open on step one
  // The window still shows "setup.html#2" after the call above, so it has to go before one can be
  // opened on "setup.html".
  h.host->user_closes("setup");
  ASSERT_TRUE(show_setup_window(h.app, "setup.html"));
  raise_setup_window(h.app);
  EXPECT_EQ(h.host->find("setup")->page, "setup.html");
}

}  // namespace
}  // namespace tavlin::app
