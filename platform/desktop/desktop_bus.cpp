/*
 * Opens a private connection to a message bus and hands work to one long-lived thread that serves
 * it. shared() connects, makes a main context and starts the thread that loops on it. post()
 * queues work on that context, and run() builds on it by waiting for a promise.
 */
#include "platform/desktop/desktop_bus.h"

#include <cstdlib>
#include <future>
#include <mutex>

#include "platform/system/thread_start.h"

namespace tavlin::platform {

std::expected<GDBusConnection*, std::string> connect_message_bus(const std::string& address) {
  GError* error = nullptr;
  gchar* chosen = !address.empty() ? g_strdup(address.c_str())
                                    : g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // When no address was found, connecting is skipped, so the lookup's error is the one reported
  // below.
  GDBusConnection* connection =
      chosen ? g_dbus_connection_new_for_address_sync(
                   chosen,
                   static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                   nullptr, nullptr, &error)
             : nullptr;
  g_free(chosen);
  if (!connection) {
    std::string text = error ? error->message : "no message bus";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

namespace {

struct PostedWork {
  std::function<void()> work;
};

gboolean run_posted(gpointer data) {
  static_cast<PostedWork*>(data)->work();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedWork*>(data); }

}  // namespace

std::expected<std::shared_ptr<DesktopBus>, std::string> DesktopBus::shared() {
  static std::mutex mutex;
  static std::shared_ptr<DesktopBus> bus;
  // The lock is held while connecting, so two first callers cannot open two connections.
  std::lock_guard lock(mutex);
  if (bus) return bus;
  const char* chosen = std::getenv("TAVLIN_DESKTOP_BUS");
  auto connection = connect_message_bus(chosen ? chosen : "");
  if (!connection) return std::unexpected(connection.error());
  GMainContext* context = g_main_context_new();
  auto made = std::shared_ptr<DesktopBus>(new DesktopBus(*connection, context));
  auto started = start_thread({"desktop-bus"}, [context] {
    // GIO delivers signals and replies to the thread-default context of the thread that asked for
    // them, so the context must be pushed before any posted work runs.
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    g_main_loop_run(loop);  // for the life of the process
  });
  if (!started) return std::unexpected("the desktop bus thread did not start: " + started.error());
  // Stored only once the thread has started; until then the next call tries again.
  bus = made;
  return bus;
}

// On the bus thread itself GLib runs the work at once, before post returns; from other threads it
// is queued. free_posted deletes the PostedWork afterwards.
void DesktopBus::post(std::function<void()> work) {
  g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, run_posted, new PostedWork{std::move(work)}, free_posted);
}

void DesktopBus::run(const std::function<void()>& work) {
  // Waiting here on the bus thread would block the very loop that has to run the work.
  if (on_bus_thread()) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // Capturing by reference is sound because this frame stays until the promise is set.
  post([&] {
    work();
    done.set_value();
  });
  finished.wait();
}

bool DesktopBus::on_bus_thread() const { return g_main_context_is_owner(context_); }

}  // namespace tavlin::platform
