// The tray icon's image: the product mark with a status dot near its bottom right corner, coloured by
// the tray state index and ringed for a light or dark panel. The two process-wide bytes it is drawn
// from are written by the sync UI loop (the index) and the theme watcher (the flag).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/desktop/tray_icon.h"

namespace tavlin::app {

// Process-wide because the program has one tray icon and its redraw (tray_icon_image) is handed no
// state. The sync UI loop's thread writes the index, the start and the "tray-theme" thread write the
// flag, and whichever thread redraws the icon reads both.
// 0 up to date, 1 working, 2 needs a look, 3 needs the user; above 3 is drawn as 0.
inline std::atomic<std::uint8_t> tray_state_index{0};
// True when the panel is light.
inline std::atomic<bool> light_theme_flag{false};

// The embedded 32x32 RGBA PNG of the mark.
std::span<const std::uint8_t> tray_mark_png();

std::expected<platform::TrayImage, std::string> decode_png(std::span<const std::uint8_t> png);
// The PNG of the favicon's 32-pixel image (the first one when it has none of that size).
std::expected<std::span<const std::uint8_t>, std::string> ico_png(std::span<const std::uint8_t> ico);
platform::TrayImage draw_status_dot(platform::TrayImage image, std::uint8_t state_index, bool light);

// The mark with the dot of the current index and theme, or why the mark could not be decoded.
std::expected<platform::TrayImage, std::string> tray_icon_image();
// The program's default window icon (the favicon's mark, undotted): the tray's image when the mark fails.
std::expected<platform::TrayImage, std::string> default_window_icon();

}  // namespace tavlin::app
