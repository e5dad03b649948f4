// The tray icon "main-tray": its menu, image and tooltip, the left click that toggles the popover, the
// menu choices that run actions on threads of their own, and the theme watcher that keeps the dot's
// rim on the panel's light or dark setting.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/tray_icon.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

// The tray menu's entries: the card's menu asked for the state not paused and with no account name.
std::vector<platform::TrayMenuEntry> tray_menu_entries();

// Builds the icon on the tray registered with the loop, or on the desktop's tray (registered then).
// A desktop without a tray is no failure: the item waits for one.
std::expected<void, std::string> build_tray_icon(const platform::AppHandle& app);
// "pause" while paused becomes "resume"; an error goes to standard error as "tray: <id>: <text>".
void tray_action(const platform::AppHandle& app, std::string_view id);
// The image redrawn from the two bytes; nothing changes when it cannot be made or there is no icon.
void update_tray_icon(const platform::AppHandle& app);
void set_tray_tooltip(const platform::AppHandle& app, const std::string& text);

// SystemUsesLightTheme of the Personalize key is 1; anything else, or nothing readable, is dark.
bool system_uses_light_theme();
// Stores the flag, redraws the icon and starts "tray-theme" on theme_watch_loop.
void start_theme_watcher(const platform::AppHandle& app);
// Waits on the Personalize key and redraws when SystemUsesLightTheme changes; returns when the key
// cannot be opened or the wait fails.
void theme_watch_loop(const platform::AppHandle& app, bool last_light);

}  // namespace tavlin::app
