// The tray on a freedesktop desktop: a StatusNotifierItem with its menu over com.canonical.dbusmenu,
// exported on the desktop bus and registered with the desktop's StatusNotifierWatcher, again whenever
// the watcher gets a new owner (a panel restart). Without a watcher the program runs on; the warning
// says so once.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop/desktop_bus.h"
#include "platform/desktop/tray_icon.h"

namespace tavlin::platform {

inline constexpr std::string_view kNoTrayLine =
    "tray: no system tray on this desktop; start Tavlin again to open its card";

struct StatusNotifierOptions {
  std::string id;  // the item's Id: the application's identifier
  // Where the no-tray line goes; standard error when empty.
  std::function<void(std::string_view)> warn;
};

// Exports the item and starts its registration; neither waits for the watcher.
std::expected<std::shared_ptr<TrayIcon>, std::string> make_status_notifier_tray(StatusNotifierOptions options);

// ARGB32 in network byte order, as IconPixmap carries it.
std::vector<std::uint8_t> argb_network_order(const TrayImage& image);
// A menu label with its underscores doubled (a single one marks a mnemonic).
std::string dbusmenu_label(std::string_view label);

}  // namespace tavlin::platform
