// The program's four windows, known by their labels "popover", "setup", "status" and "prefs": opened
// on demand through the loop's window host, never more than one per label, brought forward when
// they are open already (their page is not reloaded), and coloured for the dark or light theme.
// A failure to open is the host's error text; failures of show, focus, size and move are dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/ui/popover_placement.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

using platform::AppHandle;
using platform::WindowResult;

// Opens the popover, placed beside the tray rectangle (or the monitor's corner); shows an open one.
WindowResult show_popover(const AppHandle& app, std::string_view page, const std::optional<TrayRect>& tray);
// The tray's left click: closes an open popover; otherwise opens it, unless it closed on focus loss
// less than 0.4 s ago (the click that took the focus from it).
WindowResult toggle_popover(const AppHandle& app, const std::optional<TrayRect>& tray);
// The popover's window events: on focus loss the time is noted and the popover destroyed.
void on_popover_window_event(const AppHandle& app, const platform::WindowEvent& event);
// After a browser sign-in: the set-up window (opened on "setup.html#2" when there is none) brought
// forward without a change of its page.
void raise_setup_window(const AppHandle& app);
// Destroys the popover when it is open; the actions call it before they open another window or act
// for the person, so the popover never stays in front of what it started.
void close_popover(const AppHandle& app);
// 360 logical pixels by the height, moved to keep its place at the anchor.
void set_popover_height(const AppHandle& app, double height);
// The height limited to 120..640, then set_popover_height.
void resize_popover(const AppHandle& app, double height);
// Opens the set-up window on the page ("setup.html" or "setup.html#2"); an open one keeps its page.
WindowResult show_setup_window(const AppHandle& app, std::string_view page);
WindowResult show_status_window(const AppHandle& app);
// Opens the preferences window; an open one is moved to the page's "#section" when there is one.
WindowResult show_prefs_window(const AppHandle& app, std::string_view page);
// Show, unminimize, focus. Windows' foreground-permission calls have no counterpart here, so bringing
// a window to the front and forcing it into the foreground are this too.
void show_and_focus(platform::WindowHost& host, const std::string& label);
// An open window's colour scheme, else the registry's AppsUseLightTheme (1 light; anything else,
// or nothing readable, dark).
bool is_dark_theme(const AppHandle& app);
// The script that moves an open page to the text after the first "#", or none without a "#".
std::optional<std::string> location_hash_script(std::string_view page);

}  // namespace tavlin::app
