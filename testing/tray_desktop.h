// The desktop side of the tray and theme for tests on the private session bus: a StatusNotifierWatcher
// that records the items registered with it, a settings portal whose color-scheme a test sets and
// announces, and calls into an exported item or menu as a panel makes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/dbus_call.h"
#include "testing/dbus_stand_in.h"

namespace tavlin::testing {

class TestTrayWatcher {
 public:
  TestTrayWatcher();
  // The service names given to RegisterStatusNotifierItem, in order.
  std::vector<std::string> registered();
  // Whether this item registered: other programs on the shared test bus may register too.
  bool registered_item(const std::string& item);

 private:
  DbusStandIn stand_in_;
};

class FakeSettingsPortal {
 public:
  explicit FakeSettingsPortal(std::uint32_t color_scheme);
  // The new value, announced with SettingChanged.
  void change(std::uint32_t color_scheme);

 private:
  std::shared_ptr<std::atomic<std::uint32_t>> scheme_;
  DbusStandIn stand_in_;
};

// A method call on the session bus from a connection of the test's own; the reply, or null with the
// error's text in `error`.
platform::VariantPtr call_on_bus(const std::string& name, const std::string& path, const std::string& interface,
                          const std::string& method, GVariant* parameters, std::string* error = nullptr);
// One property, unboxed.
platform::VariantPtr bus_property(const std::string& name, const std::string& path, const std::string& interface,
                           const std::string& property);

}  // namespace tavlin::testing
