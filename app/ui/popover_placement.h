// Where the popover goes: the anchor worked out from the tray icon's rectangle and the primary
// monitor when a popover is opened, and the window's position for a given height from that anchor.
// Plain arithmetic over physical pixels, so every case can be tested without a screen.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/guarded.h"
#include "platform/loop/window_host.h"

namespace tavlin::app {

// The tray icon's rectangle as the tray reports it with a click, in physical pixels.
struct TrayRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PopoverAnchor {
  std::int32_t x = 0;  // where the right edge goes
  std::int32_t y = 0;  // where the bottom edge goes when above, else the top edge
  std::optional<bool> above;  // none until the popover has been placed once
  std::optional<std::chrono::steady_clock::time_point> last_closed;  // last close on focus loss
};

// The anchor record shared by every thread, registered with the loop at start-up.
struct PopoverPlacement {
  Guarded<PopoverAnchor> anchor{"popover anchor"};
  // The monotonic clock of the focus-loss guard; tests set their own.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // Whether the popover's focus handler is subscribed to the window host already.
  std::atomic<bool> listening{false};
};

inline constexpr double kPopoverWidth = 360;

// The anchor of a new popover: beside the tray rectangle when there is one, else at the bottom right
// of the monitor above a 48-pixel task bar; a fixed corner when the monitor is unknown.
PopoverAnchor place_new_popover(const std::optional<TrayRect>& tray, const std::optional<platform::Monitor>& monitor);
// The top-left corner for a popover of this logical height, keeping its right edge at the anchor and
// the window on the monitor; none when the anchor was never placed or the monitor is unknown.
std::optional<platform::PhysicalPosition> popover_position(const PopoverAnchor& anchor, double height, double scale,
                                                           const std::optional<platform::Monitor>& monitor);
// Rounded half away from zero; out-of-range values saturate and not-a-number gives 0.
std::int32_t round_saturating(double value);

}  // namespace tavlin::app
