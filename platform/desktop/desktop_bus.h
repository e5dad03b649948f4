// The program's one connection to the desktop's message bus and the GLib main loop that serves it, on
// the thread "desktop-bus": every object the program exports and every signal it follows is handled
// there. The bus is the one named by TAVLIN_DESKTOP_BUS when that is set (a private session keeps its
// keyring on its own bus and shows the tray and notices on the desktop's), else the session bus.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tavlin::platform {

// A connection of its own to the message bus at `address`, or to the session bus when that is empty;
// the caller owns it. A bus that goes away does not end the process.
std::expected<GDBusConnection*, std::string> connect_message_bus(const std::string& address);

class DesktopBus {
 public:
  // The process's bus, connected and its thread started on first use; later calls give the same one.
  // A failure to connect is answered again on each call, so a bus that appears later is found.
  static std::expected<std::shared_ptr<DesktopBus>, std::string> shared();

  DesktopBus(const DesktopBus&) = delete;
  DesktopBus& operator=(const DesktopBus&) = delete;

  GDBusConnection* connection() const { return connection_; }
  // Runs the work on the bus thread; subscriptions, exported objects and asynchronous calls made there
  // report back there.
  void post(std::function<void()> work);
  // As post, and waits for the work to be done (at once when called on the bus thread).
  void run(const std::function<void()>& work);
  bool on_bus_thread() const;

 private:
  DesktopBus(GDBusConnection* connection, GMainContext* context) : connection_(connection), context_(context) {}
  GDBusConnection* connection_;
  GMainContext* context_;
};

}  // namespace tavlin::platform
