/*
 * Turns a tray rectangle and a monitor into an anchor, and an anchor and a height into a window
 * corner. Sums are made in 64 bits and narrowed at the end by saturate, so extreme coordinates
 * stop at the 32-bit limits instead of wrapping. Neither step keeps state; the caller stores the
 * anchor between them.
 */
#include "app/ui/popover_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlin::app {

namespace {

using I32 = std::numeric_limits<std::int32_t>;

std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, I32::min(), I32::max()));
}

// Truncation towards zero, with the same saturation.
std::int32_t truncate_saturating(double value) {
  // Not-a-number fails both comparisons below and would reach the cast, which is undefined for it
  // and for out-of-range values.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(I32::max())) return I32::max();
  if (value <= static_cast<double>(I32::min())) return I32::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t round_saturating(double value) {
  if (std::isnan(value)) return 0;
  return truncate_saturating(std::round(value));
}

PopoverAnchor place_new_popover(const std::optional<TrayRect>& tray, const std::optional<platform::Monitor>& monitor) {
  PopoverAnchor anchor;
  anchor.above = true;
  if (!monitor) {
    anchor.x = 1920;
    anchor.y = 1032;
    return anchor;
  }
  const std::int64_t mx = monitor->x, my = monitor->y, mw = monitor->width, mh = monitor->height;
  if (tray) {
    const std::int64_t centre = tray->y + static_cast<std::int64_t>(tray->height / 2);
    // An icon centred exactly on the middle line counts as the upper half. With y 1040 and height
    // 40 on a 1080-pixel screen, 1060 > 540, so the bottom edge goes to 1032.
    const bool above = centre > my + mh / 2;
    anchor.above = above;
    anchor.y = saturate(above ? tray->y - 8 : tray->y + static_cast<std::int64_t>(tray->height) + 8);
    std::int64_t right = tray->x + static_cast<std::int64_t>(tray->width);
    right = std::min(right, mx + mw - 8);
    // Applied last, so the left limit wins on a monitor too narrow for both margins.
    right = std::max(right, mx + 8);
    anchor.x = saturate(right);
    return anchor;
  }
  // At scale 1.5 the bar takes 72 pixels.
  const std::int64_t task_bar = truncate_saturating(48 * monitor->scale_factor);
  anchor.x = saturate(mx + mw - 8);
  anchor.y = saturate(my + mh - task_bar - 8);
  return anchor;
}

std::optional<platform::PhysicalPosition> popover_position(const PopoverAnchor& anchor, double height, double scale,
                                                           const std::optional<platform::Monitor>& monitor) {
  if (!anchor.above || !monitor) return std::nullopt;
  const std::int64_t w = round_saturating(kPopoverWidth * scale);
  const std::int64_t h = round_saturating(height * scale);
  const std::int64_t mx = monitor->x, my = monitor->y, mh = monitor->height;
  const std::int64_t left = std::max<std::int64_t>(anchor.x - w, mx);
  std::int64_t top = *anchor.above ? anchor.y - h : anchor.y;
  top = std::max(top, my);
  // A window taller than the monitor counts as exactly its height here, which puts its top at the
  // monitor's top instead of above it.
  top = std::min(top, my + mh - std::min(h, mh));
  return platform::PhysicalPosition{saturate(left), saturate(top)};
}

}  // namespace tavlin::app
