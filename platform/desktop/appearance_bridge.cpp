/*
 * Copies the desktop portal's color scheme into the two Personalize registry values.
 * start_appearance_bridge makes the key, reads the portal once while the caller waits, then
 * registers for the portal's change signal and for its appearance on the bus. The first read, the
 * signal and the later asynchronous read unbox their value through scheme_of and end in write,
 * which maps it with theme_values_for and touches the registry only for a difference. The
 * callbacks hold a plain pointer to the bridge, so its destructor has to detach them before the
 * object goes.
 */
#include "platform/desktop/appearance_bridge.h"

#include <future>

#include "platform/desktop/desktop_bus.h"

namespace tavlin::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr gint kFirstReadMs = 1000;

// Debian 12's portal answers Read with the value boxed twice; later ones box it once.
std::optional<std::uint32_t> scheme_of(GVariant* value) {
  // The loop below gives up one reference per box, so it starts with one of its own and the
  // caller's stays untouched.
  GVariant* held = g_variant_ref(value);
  while (g_variant_is_of_type(held, G_VARIANT_TYPE_VARIANT)) {
    // The inner value comes with its own reference and so outlives the box released next. A uint32
    // 1 boxed twice takes two rounds; an unboxed one takes none.
    GVariant* inner = g_variant_get_variant(held);
    g_variant_unref(held);
    held = inner;
  }
  std::optional<std::uint32_t> scheme;
  // A value of another type yields none, and nothing is written for it.
  if (g_variant_is_of_type(held, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(held);
  g_variant_unref(held);
  return scheme;
}

// The scheme inside a Read reply "(v)".
std::optional<std::uint32_t> scheme_of_reply(GVariant* reply) {
  GVariant* value = g_variant_get_child_value(reply, 0);
  auto scheme = scheme_of(value);
  g_variant_unref(value);
  return scheme;
}

class PortalBridge : public AppearanceBridge {
 public:
  PortalBridge(Registry& registry, std::shared_ptr<DesktopBus> bus) : registry_(registry), bus_(std::move(bus)) {}
  ~PortalBridge() override {
    // Undoes what follow set up. The ids and cancel_ are still zero or null if follow never ran,
    // hence the checks.
    bus_->run([&] {
      if (watch_) g_bus_unwatch_name(watch_);
      if (subscription_) g_dbus_connection_signal_unsubscribe(bus_->connection(), subscription_);
      // A read still under way then finishes with an error, and on_read returns without using its
      // pointer to this bridge.
      if (cancel_) g_cancellable_cancel(cancel_);
    });
    if (cancel_) g_object_unref(cancel_);
  }

  void first_read() {
    // Blocks the caller for at most kFirstReadMs. NO_AUTO_START keeps the call from launching a
    // portal that is not running.
    GVariant* reply = g_dbus_connection_call_sync(bus_->connection(), kPortalName, kPortalPath, kSettings, "Read",
                                                  g_variant_new("(ss)", kAppearance, kColorScheme),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kFirstReadMs, nullptr, nullptr);
    // An absent portal, a timeout and a reply of a type other than "(v)" all end here, leaving the
    // registry as it was.
    if (!reply) return;
    if (auto scheme = scheme_of_reply(reply)) write(*scheme);
    g_variant_unref(reply);
  }

  void follow() {
    // Must exist before the watch is registered, since on_portal_appeared passes it to its call.
    cancel_ = g_cancellable_new();
    bus_->run([&] {
      // Subscribed before the name is watched, so a change announced around the read that the
      // watch triggers is not missed.
      subscription_ = g_dbus_connection_signal_subscribe(
          bus_->connection(), kPortalName, kSettings, "SettingChanged", kPortalPath, kAppearance,
          G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, this, nullptr);
      // The handler is called also when the portal already owns its name, so a running portal is
      // read a second time. That covers a change made between first_read and the subscription.
      watch_ = g_bus_watch_name_on_connection(bus_->connection(), kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                              on_portal_appeared, nullptr, this, nullptr);
    });
  }

 private:
  // Going from scheme 1 (0, 0) to scheme 0 (0, 1) writes AppsUseLightTheme alone. A value that
  // cannot be read counts as different from any number and is written.
  void write(std::uint32_t scheme) {
    const auto values = theme_values_for(scheme);
    if (!values) return;
    const auto current = [&](std::string_view name) -> std::optional<std::uint32_t> {
      auto value = registry_.get_dword(Hive::CurrentUser, kPersonalizeKey, name);
      return value ? std::optional(*value) : std::nullopt;
    };
    // Unchanged values are not written again, so watchers wake only for a real change.
    if (current("SystemUsesLightTheme") != values->system_uses_light)
      (void)registry_.set_value(Hive::CurrentUser, kPersonalizeKey, "SystemUsesLightTheme",
                                RegValue::dword(values->system_uses_light));
    if (current("AppsUseLightTheme") != values->apps_use_light)
      (void)registry_.set_value(Hive::CurrentUser, kPersonalizeKey, "AppsUseLightTheme",
                                RegValue::dword(values->apps_use_light));
  }

  static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self) {
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // g_variant_get needs a tuple that fits its format, so a signal of another shape is dropped
    // first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    // The two strings are borrowed from parameters, while value is a new reference that has to be
    // released below.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (std::string_view(space) == kAppearance && std::string_view(key) == kColorScheme) {
      if (auto scheme = scheme_of(value)) static_cast<PortalBridge*>(self)->write(*scheme);
    }
    g_variant_unref(value);
  }

  static void on_portal_appeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer self) {
    auto* bridge = static_cast<PortalBridge*>(self);
    // Asynchronous, so the callback does not wait for the portal's answer.
    g_dbus_connection_call(connection, kPortalName, kPortalPath, kSettings, "Read",
                           g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, bridge->cancel_, on_read, self);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error) {
      g_error_free(error);  // cancelled: self may be gone
      return;
    }
    if (auto scheme = scheme_of_reply(reply)) static_cast<PortalBridge*>(self)->write(*scheme);
    g_variant_unref(reply);
  }

  Registry& registry_;
  std::shared_ptr<DesktopBus> bus_;
  GCancellable* cancel_ = nullptr;
  guint subscription_ = 0;
  guint watch_ = 0;
};

}  // namespace

// Each pair is system_uses_light, then apps_use_light. An unlisted scheme gives none, which makes
// write keep the present values.
std::optional<ThemeValues> theme_values_for(std::uint32_t color_scheme) {
  switch (color_scheme) {
    case 0: return ThemeValues{0, 1};
    case 1: return ThemeValues{0, 0};
    case 2: return ThemeValues{1, 1};
    default: return std::nullopt;
  }
}

std::expected<std::unique_ptr<AppearanceBridge>, std::string> start_appearance_bridge(Registry& registry) {
  // Comes before the bus is asked for, so the key exists even when no bus can be reached and an
  // error is returned.
  if (auto created = registry.create_key(Hive::CurrentUser, kPersonalizeKey); !created)
    return std::unexpected("the Personalize key could not be made: " + created.error().text());
  auto bus = DesktopBus::shared();
  if (!bus) return std::unexpected(bus.error());
  auto bridge = std::make_unique<PortalBridge>(registry, *bus);
  // Runs before follow, so no callback of this bridge is registered yet while it writes.
  bridge->first_read();
  bridge->follow();
  return bridge;
}

}  // namespace tavlin::platform
