#include "platform/desktop/desktop_notices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>

#include "testing/dbus_stand_in.h"
#include "testing/temp_dir.h"
#include "testing/wait_until.h"

namespace tavlin::platform {
namespace {

using tavlin::testing::DbusStandIn;

// The argument types must spell the signature that notify_parameters builds, (susssasa{sv}i), with
// one "u" as the reply.
constexpr const char* kXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method></interface></node>";

// Gives id 7 to every notice, which the click test relies on, or fails the call with an error
// text.
DbusStandIn notification_server(bool refuses = false) {
  return DbusStandIn("org.freedesktop.Notifications", "/org/freedesktop/Notifications", kXml,
                     [refuses](const std::string&, const std::string&, GVariant*) -> DbusStandIn::Reply {
                       if (refuses) return {nullptr, "too many notices"};
                       return {g_variant_new("(u)", 7u), {}};
                     });
}

class DesktopNoticesTest : public ::testing::Test {
 protected:
  tavlin::testing::SessionBusNames bus_names;  // first: held before any stand-in starts
  void SetUp() override { setenv("TAVLIN_PLATFORM_ROOT", temp.path().c_str(), 1); }
  void TearDown() override { unsetenv("TAVLIN_PLATFORM_ROOT"); }
  tavlin::testing::TempDir temp;
};

TEST_F(DesktopNoticesTest, TheServiceGetsTheNoticeWithItsTextsEscaped) {
  auto server = notification_server();
  auto shown = show_desktop_notice({"Added <b>", "Report & \"plan\" <b>.txt</b>", "tavlin-icon"});
  ASSERT_TRUE(shown) << shown.error();
  auto calls = server.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "Notify");
  // Only the text sent to the service is escaped: the title goes out as "Added &lt;b&gt;", while
  // the record below still holds "Added <b>". Quotes are left alone in both.
  EXPECT_EQ(calls[0].parameters,
            "('Tavlin', uint32 0, 'tavlin-icon', 'Added &lt;b&gt;', "
            "'Report &amp; \"plan\" &lt;b&gt;.txt&lt;/b&gt;', ['default', 'Tavlin'], @a{sv} {}, -1)");
  auto recorded = read_recorded_notices();
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_EQ(*recorded, (std::vector<RecordedNotice>{{"Added <b>", "Report & \"plan\" <b>.txt</b>"}}));
}

TEST_F(DesktopNoticesTest, WithoutAServiceTheRecordIsAll) {
  // A line break inside a body must not split the record in two, and the empty body of the second
  // notice must still come back as a field.
  ASSERT_TRUE(show_desktop_notice({"Title", "line one\nline two", "icon"}));
  ASSERT_TRUE(show_desktop_notice({"Second", "", "icon"}));
  auto recorded = read_recorded_notices();
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_EQ(*recorded, (std::vector<RecordedNotice>{{"Title", "line one\nline two"}, {"Second", ""}}));
}

// A refusal differs from an absent service: the error's text reaches the caller, though the record
// was written before the call.
TEST_F(DesktopNoticesTest, AServiceThatFailsTheCallIsAnError) {
  auto server = notification_server(true);
  auto shown = show_desktop_notice({"Title", "Body", "icon"});
  ASSERT_FALSE(shown);
  EXPECT_NE(shown.error().find("too many notices"), std::string::npos) << shown.error();
  auto recorded = read_recorded_notices();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->size(), 1u);  // recorded all the same
}

TEST_F(DesktopNoticesTest, AClickOnOneOfOurNoticesRunsTheHandler) {
  auto server = notification_server();
  std::atomic<int> clicks{0};
  set_notice_click_handler([&clicks] { ++clicks; });
  // The notice must be shown before the signals are sent, as showing it subscribes to clicks and
  // stores id 7.
  ASSERT_TRUE(show_desktop_notice({"Stamped", "1 file stamped and on the web.", "icon"}));
  // Another program's notice, and another action of ours, open nothing.
  server.emit_signal("org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", 8u, "default"));
  // The id is ours but the action is not "default", so the handler stays quiet.
  server.emit_signal("org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", 7u, "other"));
  server.emit_signal("org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", 7u, "default"));
  EXPECT_TRUE(tavlin::testing::wait_until([&] { return clicks.load() == 1; }, "the click"));
  EXPECT_EQ(clicks.load(), 1);  // the signals arrive in order: the first two were passed over
  // The handler refers to the local counter, so it is removed before the counter goes out of
  // scope.
  set_notice_click_handler({});
}

}  // namespace
}  // namespace tavlin::platform
