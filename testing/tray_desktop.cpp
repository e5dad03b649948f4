#include "testing/tray_desktop.h"

#include <algorithm>

namespace tavlin::testing {

namespace {

constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "</interface></node>";

constexpr const char* kPortalXml =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

}  // namespace

TestTrayWatcher::TestTrayWatcher()
    : stand_in_("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kWatcherXml,
                [](const std::string&, const std::string&, GVariant*) -> DbusStandIn::Reply {
                  return {g_variant_new("()"), {}};
                }) {}

std::vector<std::string> TestTrayWatcher::registered() {
  std::vector<std::string> names;
  for (const auto& call : stand_in_.calls()) {
    if (call.method == "RegisterStatusNotifierItem") names.push_back(call.parameters);
  }
  return names;
}

bool TestTrayWatcher::registered_item(const std::string& item) {
  const auto names = registered();
  return std::find(names.begin(), names.end(), "('" + item + "',)") != names.end();
}

FakeSettingsPortal::FakeSettingsPortal(std::uint32_t color_scheme)
    : scheme_(std::make_shared<std::atomic<std::uint32_t>>(color_scheme)),
      stand_in_("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", kPortalXml,
                [scheme = scheme_](const std::string&, const std::string& method, GVariant*) -> DbusStandIn::Reply {
                  if (method != "Read") return {nullptr, "no such method"};
                  // Boxed twice, as Debian 12's portal answers.
                  return {g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme->load()))), {}};
                }) {}

void FakeSettingsPortal::change(std::uint32_t color_scheme) {
  scheme_->store(color_scheme);
  stand_in_.emit_signal("org.freedesktop.portal.Settings", "SettingChanged",
                        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                      g_variant_new_uint32(color_scheme)));
}

platform::VariantPtr call_on_bus(const std::string& name, const std::string& path, const std::string& interface,
                                 const std::string& method, GVariant* parameters, std::string* error) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  GVariant* reply = bus ? g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface.c_str(),
                                                      method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                      5000, nullptr, &failure)
                        : nullptr;
  if (failure) {
    if (error) *error = failure->message;
    g_error_free(failure);
  }
  if (bus) g_object_unref(bus);
  return platform::VariantPtr(reply);
}

platform::VariantPtr bus_property(const std::string& name, const std::string& path, const std::string& interface,
                                  const std::string& property) {
  auto reply = call_on_bus(name, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface.c_str(), property.c_str()));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return platform::VariantPtr(value);
}

}  // namespace tavlin::testing
