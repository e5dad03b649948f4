// Calls to D-Bus services through GIO, as the platform layers make them: never starting a service
// that is not running, with a time-out, and a failure that says whether the service was simply absent.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace tavlin::platform {

// Which message bus a layer talks to. The services live on the system bus; tests point a layer at the
// private session bus, where they export stand-ins.
enum class Bus { System, Session };

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct DbusFailure {
  enum class Kind { NoService, TimedOut, Other };
  Kind kind = Kind::Other;
  std::string text;
};

struct DbusTarget {
  const char* name;         // the service's bus name
  const char* object_path;
  const char* interface;
};

// Calls a method; the reply's body (a tuple) or why there is none.
std::expected<VariantPtr, DbusFailure> call_method(Bus bus, const DbusTarget& target, const char* method,
                                                   GVariant* parameters, const GVariantType* reply_type,
                                                   std::chrono::milliseconds timeout);
// The same on a connection the caller holds (the desktop bus).
std::expected<VariantPtr, DbusFailure> call_method_on(GDBusConnection* connection, const DbusTarget& target,
                                                      const char* method, GVariant* parameters,
                                                      const GVariantType* reply_type, std::chrono::milliseconds timeout);
// Reads one property through org.freedesktop.DBus.Properties.Get; the value itself, unboxed.
std::expected<VariantPtr, DbusFailure> read_property(Bus bus, const DbusTarget& target, const char* property,
                                                     std::chrono::milliseconds timeout);

}  // namespace tavlin::platform
