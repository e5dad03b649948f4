#include "testing/dbus_stand_in.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/desktop/desktop_bus.h"

namespace tavlin::testing {

SessionBusNames::SessionBusNames() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string file = std::string(runtime && *runtime ? runtime : "/tmp") + "/tavlin-test-bus-names.lock";
  // O_CLOEXEC keeps the descriptor out of programs the test starts; an inherited copy would hold
  // the lock after this object is gone.
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot open " + file);
  // A signal can interrupt the wait, so EINTR means wait again; other errors end it.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) throw std::runtime_error("cannot lock " + file);
  }
}

// Closing the descriptor drops the lock. The file stays, so that the next process locks the same
// one.
SessionBusNames::~SessionBusNames() { ::close(fd_); }

namespace {

// Lives on the service thread's stack, so the object must be unregistered before the thread
// function returns.
struct Dispatch {
  DbusStandIn::Handler* handler;
  std::function<void(StandInCall)> record;
  std::function<void(GDBusMethodInvocation*)> keep_unanswered;
};

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* dispatch = static_cast<Dispatch*>(user_data);
  gchar* printed = g_variant_print(parameters, TRUE);
  // Recorded before the handler runs, so a caller that has its reply finds the call in calls().
  dispatch->record({interface, method, printed});
  g_free(printed);
  auto reply = (*dispatch->handler)(interface, method, parameters);
  if (reply.value) {
    g_dbus_method_invocation_return_value(invocation, reply.value);
  } else if (!reply.error.empty()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Refused", reply.error.c_str());
  } else {
    // Answering uses up one reference to the invocation. This extra one keeps the object valid
    // until the shutdown loop has answered it and dropped the second.
    g_object_ref(invocation);
    dispatch->keep_unanswered(invocation);
  }
}

// With no property getter or setter here, GDBus passes property reads and writes to on_method_call
// too.
const GDBusInterfaceVTable kVtable = {on_method_call, nullptr, nullptr, {nullptr}};

}  // namespace

// Properties.Get returns a single variant, so the value is boxed: a string "x" goes out as
// (<'x'>,).
DbusStandIn::Reply DbusStandIn::property_reply(GVariant* value) { return {g_variant_new("(v)", value), {}}; }

DbusStandIn::DbusStandIn(std::string bus_name, std::string object_path, std::string interface_xml, Handler handler)
    : handler_(std::move(handler)), object_path_(object_path) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<std::string> ready;
  auto started = ready.get_future();
  thread_ = std::thread([this, ready = std::move(ready), bus_name, object_path, interface_xml]() mutable {
    // GDBus delivers an object's calls to the context that is thread default at registration, so
    // this must come before the object is registered.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    auto connected = platform::connect_message_bus("");
    GDBusConnection* connection = connected ? *connected : nullptr;
    GDBusNodeInfo* node = connection ? g_dbus_node_info_new_for_xml(interface_xml.c_str(), &error) : nullptr;
    Dispatch dispatch{&handler_,
                      [this](StandInCall call) { calls_.with([&](auto& calls) { calls.push_back(std::move(call)); }); },
                      [this](GDBusMethodInvocation* call) {
                        unanswered_.with([&](auto& kept) { kept.push_back(call); });
                      }};
    guint registration = node ? g_dbus_connection_register_object(connection, object_path.c_str(),
                                                                  node->interfaces[0], &kVtable, &dispatch,
                                                                  nullptr, &error)
                              : 0;
    // Each step runs only if the one before it succeeded. The name comes after the object, so
    // whoever sees the name finds the object already served.
    GVariant* owned = registration ? g_dbus_connection_call_sync(
                                         connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "RequestName",
                                         g_variant_new("(su)", bus_name.c_str(), 4u /* DO_NOT_QUEUE */),
                                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error)
                                   : nullptr;
    guint32 answer = 0;
    if (owned) g_variant_get(owned, "(u)", &answer);
    if (owned) g_variant_unref(owned);
    // 1 means this connection is now the name's primary owner. With DO_NOT_QUEUE a name held
    // elsewhere gives 3, and the start fails instead of waiting in line.
    if (answer == 1) {
      // Set before the promise, which makes the pointer visible to the constructor's thread.
      connection_ = connection;
      ready.set_value("");
      g_main_loop_run(loop_);
    } else {
      ready.set_value(!connected ? connected.error() : error ? error->message : "the bus name is taken");
    }
    if (error) g_error_free(error);
    // Calls the handler left open get an error now, while the connection is still open, so their
    // callers need not wait for a time-out.
    for (GDBusMethodInvocation* call : unanswered_.copy()) {
      g_dbus_method_invocation_return_dbus_error(call, "org.example.Gone", "the stand-in stopped");
      g_object_unref(call);
    }
    if (answer == 1) {
      // Released by a call the bus answers, so the next test finds the name free at once.
      GVariant* released = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "ReleaseName",
                                                       g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(u)"),
                                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (released) g_variant_unref(released);
    }
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    if (node) g_dbus_node_info_unref(node);
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    // Runs what is still queued on the context while `dispatch` and the context exist.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  });
  std::string failure = started.get();
  // A throwing constructor gets no destructor call, so the thread is joined and the loop freed
  // here; destroying a joinable std::thread would end the process.
  if (!failure.empty()) {
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    throw std::runtime_error("the D-Bus stand-in could not start: " + failure);
  }
}

DbusStandIn::~DbusStandIn() {
  // The service thread has owned the context since it made it thread default, so this is queued
  // there and not run here. A quit sent before the loop starts therefore waits for it and is not
  // lost.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

std::vector<StandInCall> DbusStandIn::calls() { return calls_.copy(); }

// Called on the test's thread, which GDBusConnection allows. The null destination makes it a
// broadcast.
void DbusStandIn::emit_signal(const std::string& interface, const std::string& name, GVariant* parameters) {
  g_dbus_connection_emit_signal(connection_, nullptr, object_path_.c_str(), interface.c_str(), name.c_str(), parameters,
                                nullptr);
}

std::string DbusStandIn::unique_name() const { return g_dbus_connection_get_unique_name(connection_); }

}  // namespace tavlin::testing
