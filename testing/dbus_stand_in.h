// A small D-Bus service that a test exports on the private session bus in place of a system service
// (power profiles, NetworkManager, notifications). It owns a bus name, serves one object on its own
// thread, records every call it receives, and answers through the test's handler; a handler that
// gives no answer leaves the caller waiting until its time-out.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/guarded.h"

namespace tavlin::testing {

// The suite's test processes run side by side on one session bus, so a test that owns a service's
// name, or counts on its absence, holds this for its whole run: an exclusive lock on a file in the
// runtime folder, waited for.
class SessionBusNames {
 public:
  SessionBusNames();
  ~SessionBusNames();
  SessionBusNames(const SessionBusNames&) = delete;
  SessionBusNames& operator=(const SessionBusNames&) = delete;

 private:
  int fd_ = -1;
};

struct StandInCall {
  std::string interface;
  std::string method;
  std::string parameters;  // g_variant_print of the call's parameter tuple, with type annotations
};

class DbusStandIn {
 public:
  // The reply tuple for a call (a floating or owned reference), or a D-Bus error's message; neither
  // leaves the call unanswered.
  struct Reply {
    GVariant* value = nullptr;
    std::string error;
  };
  using Handler = std::function<Reply(const std::string& interface, const std::string& method, GVariant* parameters)>;

  // `interface_xml` is the introspection of the object's one interface. Property reads reach the
  // handler as org.freedesktop.DBus.Properties "Get" calls.
  DbusStandIn(std::string bus_name, std::string object_path, std::string interface_xml, Handler handler);
  ~DbusStandIn();
  DbusStandIn(const DbusStandIn&) = delete;
  DbusStandIn& operator=(const DbusStandIn&) = delete;

  std::vector<StandInCall> calls();
  // Sends a signal from the stand-in's object (parameters floating or owned).
  void emit_signal(const std::string& interface, const std::string& name, GVariant* parameters);
  // The stand-in's own connection's unique name.
  std::string unique_name() const;

  // Handler pieces for the common case: a property answered with a fixed value.
  static Reply property_reply(GVariant* value);

 private:
  Handler handler_;
  Guarded<std::vector<StandInCall>> calls_{"stand-in calls"};
  Guarded<std::vector<GDBusMethodInvocation*>> unanswered_{"stand-in unanswered calls"};
  std::string object_path_;
  GDBusConnection* connection_ = nullptr;  // set before the constructor returns, kept until the end
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace tavlin::testing
