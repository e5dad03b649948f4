#include "platform/desktop/status_notifier_tray.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/dbus_stand_in.h"
#include "testing/tray_desktop.h"
#include "testing/wait_until.h"

namespace tavlin::platform {
namespace {

using tavlin::testing::bus_property;
using tavlin::testing::call_on_bus;
using tavlin::testing::TestTrayWatcher;
using tavlin::testing::wait_until;

// Must be built as the tray builds its own name; both run in one process, so the process id
// agrees.
const std::string kItemName = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";

// Leaves the value to the caller and frees just the printed text. Type annotations are switched
// off, so the expected strings hold plain values.
std::string printed(GVariant* value) {
  if (!value) return "(none)";
  gchar* text = g_variant_print(value, FALSE);
  std::string out = text;
  g_free(text);
  return out;
}

// The handlers keep references to this, so it must be declared before the tray and so outlive it.
struct Seen {
  Guarded<std::vector<std::optional<TrayClickRect>>> clicks{"clicks"};
  Guarded<std::vector<std::string>> choices{"choices"};
  Guarded<std::vector<std::string>> lines{"lines"};
};

// The third entry asks for a separator, so the exported ids are sync-now=1, my_thing=2,
// separator=3 and quit=4. The tests below use these numbers.
std::shared_ptr<TrayIcon> make_tray(Seen& seen) {
  auto tray = make_status_notifier_tray(
      {"com.example.tray", [&seen](std::string_view line) { seen.lines.lock()->emplace_back(line); }});
  EXPECT_TRUE(tray) << tray.error();
  (*tray)->on_click([&seen](const std::optional<TrayClickRect>& rect) { seen.clicks.lock()->push_back(rect); });
  (*tray)->on_choice([&seen](const std::string& id) { seen.choices.lock()->push_back(id); });
  (*tray)->set_menu({{"sync-now", "Sync now"}, {"my_thing", "My_thing"}, {"quit", "Quit", true}});
  return *tray;
}

class TrayTest : public ::testing::Test {
 protected:
  tavlin::testing::SessionBusNames bus_names;
};

TEST_F(TrayTest, RegistersAndServesItsIconTooltipAndMenu) {
  // Started before the tray, so the first look at the watcher finds it and no warning line is
  // expected.
  TestTrayWatcher watcher;
  Seen seen;
  auto tray = make_tray(seen);
  ASSERT_TRUE(wait_until([&] { return watcher.registered_item(kItemName); }, "registration", std::chrono::seconds(10)));
  EXPECT_TRUE(seen.lines.lock()->empty());

  // One pixel wide and two high, so eight bytes. Each group of four comes back with its last byte
  // first: 1, 2, 3, 4 as 4, 1, 2, 3.
  tray->set_image({1, 2, {1, 2, 3, 4, 5, 6, 7, 8}});
  tray->set_tooltip("Up to date");
  auto pixmap = bus_property(kItemName, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "IconPixmap");
  EXPECT_EQ(printed(pixmap.get()), "[(1, 2, [0x04, 0x01, 0x02, 0x03, 0x08, 0x05, 0x06, 0x07])]");
  auto tip = bus_property(kItemName, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
  EXPECT_EQ(printed(tip.get()), "('', [], 'Up to date', '')");
  for (const char* name : {"Category", "Title", "Status", "Menu", "ItemIsMenu", "Id"}) {
    auto value = bus_property(kItemName, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
    EXPECT_NE(value, nullptr) << name;
  }
  EXPECT_EQ(printed(bus_property(kItemName, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Category").get()),
            "'ApplicationStatus'");

  // Parent 0 with depth -1 asks for the whole menu.
  auto layout = call_on_bus(kItemName, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  const std::string text = printed(layout.get());
  EXPECT_NE(text.find("'children-display': <'submenu'>"), std::string::npos) << text;
  EXPECT_NE(text.find("'label': <'My__thing'>"), std::string::npos) << text;
  EXPECT_NE(text.find("(3, {'type': <'separator'>"), std::string::npos) << text;

  // Row 4 is quit, and this click is the one choice expected; the hover on row 1 below must not
  // count.
  call_on_bus(kItemName, "/MenuBar", "com.canonical.dbusmenu", "Event",
              g_variant_new("(isvu)", 4, "clicked", g_variant_new_int32(0), 0u));
  call_on_bus(kItemName, "/MenuBar", "com.canonical.dbusmenu", "Event",
              g_variant_new("(isvu)", 1, "hovered", g_variant_new_int32(0), 0u));
  // The tray answers Event before it calls the handler. This further round trip is served on the
  // same thread after both events, so the choice has been recorded once it returns.
  EXPECT_EQ(printed(call_on_bus(kItemName, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow",
                                g_variant_new("(i)", 0)).get()),
            "(false,)");
  EXPECT_EQ(seen.choices.copy(), (std::vector<std::string>{"quit"}));

  // Here the handler runs before the reply, so no extra round trip is needed. The point arrives as
  // a rect, (0, 0) as none, and the secondary click leaves no trace.
  call_on_bus(kItemName, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 900, 1060));
  call_on_bus(kItemName, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0));
  call_on_bus(kItemName, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate",
              g_variant_new("(ii)", 5, 5));
  EXPECT_EQ(seen.clicks.copy(),
            (std::vector<std::optional<TrayClickRect>>{TrayClickRect{900, 1060, 0, 0}, std::nullopt}));
}

TEST_F(TrayTest, WithoutAWatcherItSaysSoOnceAndRegistersWhenOneComes) {
  Seen seen;
  auto tray = make_tray(seen);
  ASSERT_TRUE(wait_until([&] { return !seen.lines.lock()->empty(); }, "the no-tray line", std::chrono::seconds(2)));
  EXPECT_EQ(seen.lines.copy(), (std::vector<std::string>{std::string(kNoTrayLine)}));
  {
    // The block ends this watcher's life, so the next one is a new owner of the name and has to be
    // told about the item afresh.
    TestTrayWatcher later;
    EXPECT_TRUE(wait_until([&] { return later.registered_item(kItemName); }, "registration with a later watcher"));
  }
  TestTrayWatcher restarted;
  EXPECT_TRUE(wait_until([&] { return restarted.registered_item(kItemName); }, "registration after a restart"));
  // The first watcher's departure must not add a second line.
  EXPECT_EQ(seen.lines.copy().size(), 1u);
}

TEST(TrayPixels, ArgbInNetworkOrderAndDoubledUnderscores) {
  EXPECT_EQ(argb_network_order({1, 1, {10, 20, 30, 40}}), (std::vector<std::uint8_t>{40, 10, 20, 30}));
  EXPECT_EQ(dbusmenu_label("a_b__c"), "a__b____c");
}

}  // namespace
}  // namespace tavlin::platform
