/*
 * Records a notice, sends it to the notification service and routes clicks on it back to a
 * handler. show_desktop_notice writes the record first, subscribes to clicks on the desktop bus,
 * then calls Notify and keeps the id from the reply. When ActionInvoked arrives on the bus thread,
 * that id decides whether the click belongs to this process. The ids and the handler are shared
 * between the threads that show notices and the bus thread, so each sits behind its own lock.
 */
#include "platform/desktop/desktop_notices.h"

#include <mutex>
#include <set>

#include "base/guarded.h"
#include "platform/desktop/dbus_call.h"
#include "platform/desktop/desktop_bus.h"
#include "platform/files/record_file.h"
#include "platform/system/environment.h"

namespace tavlin::platform {

namespace {

constexpr DbusTarget kNotifications{"org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications"};

// The ids the service gave this process's notices: only a click on one of them is ours.
struct NoticeClicks {
  Guarded<std::set<guint32>> ids{"notice ids"};
  Guarded<std::function<void()>> handler{"notice click handler"};
  bool following = false;  // under the follow lock
  std::mutex follow;
};

NoticeClicks& clicks() {
  static NoticeClicks shared;
  return shared;
}

void on_action_invoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer) {
  // The type is checked first because g_variant_get requires a value that matches its format. The
  // "&s" below borrows the string from the parameters, so it is not freed.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* action = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &action);
  if (std::string_view(action) != "default" || !clicks().ids.lock()->contains(id)) return;
  auto handler = clicks().handler.copy();
  if (handler) handler();
}

// Subscribes once per process. The lock is held until the subscription is made, so a second thread
// showing its first notice waits for it too.
void follow_clicks(DesktopBus& bus) {
  std::lock_guard lock(clicks().follow);
  if (clicks().following) return;
  clicks().following = true;
  // Subscribing on the bus thread makes GIO call on_action_invoked there.
  bus.run([&] {
    g_dbus_connection_signal_subscribe(bus.connection(), "org.freedesktop.Notifications",
                                       "org.freedesktop.Notifications", "ActionInvoked",
                                       "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_action_invoked, nullptr, nullptr);
  });
}

std::filesystem::path record_file() { return platform_root() / "desktop-notices.log"; }

// The 0 after the app name is the id to replace, so each notice is a new one. Actions come in
// pairs of key and label, here "default" and the app name. g_variant_new consumes both builders.
GVariant* notify_parameters(const DesktopNotice& notice) {
  const std::string title = escape_notice_text(notice.title);
  const std::string body = escape_notice_text(notice.body);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", std::string(kNoticeAppName).c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Expire timeout -1: the server's own default.
  return g_variant_new("(susssasa{sv}i)", std::string(kNoticeAppName).c_str(), guint32{0}, notice.icon.c_str(),
                       title.c_str(), body.c_str(), &actions, &hints, gint32{-1});
}

}  // namespace

// One pass over the input, so the "&" of an added entity is not escaped again: "<b>" becomes
// "&lt;b&gt;". UTF-8 passes through whole, as the bytes of its longer sequences never equal these
// three characters.
std::string escape_notice_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::expected<void, std::string> show_desktop_notice(const DesktopNotice& notice, const NoticeOptions& options) {
  if (auto recorded = append_record(record_file(), {notice.title, notice.body}); !recorded)
    return std::unexpected(recorded.error());
  // Starts as "no service", so a desktop bus that cannot be reached counts as an absent service
  // and the call still succeeds.
  std::expected<VariantPtr, DbusFailure> reply = std::unexpected(DbusFailure{DbusFailure::Kind::NoService, ""});
  if (options.bus == Bus::Session) {
    auto bus = DesktopBus::shared();
    if (bus) {
      follow_clicks(**bus);
      reply = call_method_on((*bus)->connection(), kNotifications, "Notify", notify_parameters(notice),
                             G_VARIANT_TYPE("(u)"), options.timeout);
    }
  } else {
    reply = call_method(options.bus, kNotifications, "Notify", notify_parameters(notice), G_VARIANT_TYPE("(u)"),
                        options.timeout);
  }
  if (!reply && reply.error().kind != DbusFailure::Kind::NoService) return std::unexpected(reply.error().text);
  if (reply) {
    guint32 id = 0;
    g_variant_get(reply->get(), "(u)", &id);
    clicks().ids.lock()->insert(id);
  }
  return {};
}

// An empty function turns clicks off, since on_action_invoked calls the handler only when one is
// set.
void set_notice_click_handler(std::function<void()> handler) { *clicks().handler.lock() = std::move(handler); }

std::expected<std::vector<RecordedNotice>, std::string> read_recorded_notices() {
  auto records = read_records(record_file());
  if (!records) return std::unexpected(records.error());
  std::vector<RecordedNotice> notices;
  for (auto& fields : *records) {
    // A record that does not have exactly a title and a body is passed over, and the rest are
    // still returned.
    if (fields.size() != 2) continue;
    notices.push_back({std::move(fields[0]), std::move(fields[1])});
  }
  return notices;
}

}  // namespace tavlin::platform
