/*
 * Makes blocking D-Bus calls through GIO and reports failures as a small set of kinds.
 * read_property wraps a property read as a call_method, which connects to the chosen bus and
 * passes on to call_method_on, where the call is made. Replies and parameters are
 * reference-counted GVariants held by VariantPtr, and GIO errors are turned into DbusFailure
 * before they are freed.
 */
#include "platform/desktop/dbus_call.h"

namespace tavlin::platform {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Needs a non-null error and copies its message. A missing name, object, interface, method or
// property all count as NoService, so a caller can treat a service that lacks a feature like one
// that is not there. Errors not listed stay Other.
DbusFailure failure_of(const GError* error) {
  DbusFailure failure{DbusFailure::Kind::Other, error->message};
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY)) {
    failure.kind = DbusFailure::Kind::NoService;
  } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
    failure.kind = DbusFailure::Kind::TimedOut;
  }
  return failure;
}

std::expected<ConnectionPtr, DbusFailure> connect(Bus bus) {
  GError* raw = nullptr;
  GDBusConnection* connection =
      g_bus_get_sync(bus == Bus::System ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &raw);
  if (!connection) {
    ErrorPtr error(raw);
    // No bus at all is the plainest form of an absent service.
    return std::unexpected(DbusFailure{DbusFailure::Kind::NoService, error ? error->message : "no message bus"});
  }
  // GIO's shared connection would otherwise end the whole process when the bus goes away.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  // The connection is shared within the process; the holder gives back only the reference obtained
  // here.
  return ConnectionPtr(connection);
}

}  // namespace

std::expected<VariantPtr, DbusFailure> call_method(Bus bus, const DbusTarget& target, const char* method,
                                                   GVariant* parameters, const GVariantType* reply_type,
                                                   std::chrono::milliseconds timeout) {
  // A fresh GVariant is floating, owned by nobody. Taking it over before connecting means it is
  // released even when there is no bus.
  if (parameters) g_variant_ref_sink(parameters);
  VariantPtr owned_parameters(parameters);
  auto connection = connect(bus);
  if (!connection) return std::unexpected(connection.error());
  // The parameters are no longer floating here, so call_method_on takes a second reference and
  // drops just that one.
  return call_method_on(connection->get(), target, method, owned_parameters.get(), reply_type, timeout);
}

std::expected<VariantPtr, DbusFailure> call_method_on(GDBusConnection* connection, const DbusTarget& target,
                                                      const char* method, GVariant* parameters,
                                                      const GVariantType* reply_type, std::chrono::milliseconds timeout) {
  // Also lets a caller pass a newly built GVariant directly. Null stands for a method without
  // arguments.
  if (parameters) g_variant_ref_sink(parameters);
  VariantPtr owned_parameters(parameters);
  GError* raw = nullptr;
  // Waits up to timeout for the answer. NO_AUTO_START means the bus does not launch a service that
  // is not running, so the call fails instead. A reply that does not fit reply_type is an error
  // too.
  GVariant* reply = g_dbus_connection_call_sync(connection, target.name, target.object_path, target.interface,
                                                method, owned_parameters.get(), reply_type,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(timeout.count()),
                                                nullptr, &raw);
  if (!reply) {
    ErrorPtr error(raw);
    return std::unexpected(failure_of(error.get()));
  }
  return VariantPtr(reply);
}

std::expected<VariantPtr, DbusFailure> read_property(Bus bus, const DbusTarget& target, const char* property,
                                                     std::chrono::milliseconds timeout) {
  // Properties are read through the standard Properties interface of the same object; the target's
  // own interface becomes the first argument of Get.
  DbusTarget properties{target.name, target.object_path, "org.freedesktop.DBus.Properties"};
  auto reply = call_method(bus, properties, "Get", g_variant_new("(ss)", target.interface, property),
                           G_VARIANT_TYPE("(v)"), timeout);
  if (!reply) return std::unexpected(reply.error());
  GVariant* boxed = nullptr;
  // Takes the value out of its box with a reference of its own, so it outlives reply. A reply
  // holding a boxed uint32 2 gives the caller the plain uint32 2.
  g_variant_get(reply->get(), "(v)", &boxed);
  return VariantPtr(boxed);
}

}  // namespace tavlin::platform
