/*
 * Checks the placement arithmetic with made-up monitors and rectangles, so no window or screen is
 * needed. One table covers the choice of an anchor, a second the corner worked out from an anchor,
 * and a last test the rounding both rely on.
 */
#include "app/ui/popover_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavlin::app {
namespace {

using platform::Monitor;
using platform::PhysicalPosition;

const Monitor kScreen{0, 0, 1920, 1080, 1.0};

TEST(PopoverPlacement, AnchorOfANewPopover) {
  struct Case {
    const char* label;
    std::optional<TrayRect> tray;
    std::optional<Monitor> monitor;
    std::int32_t x, y;
    bool above;
  };
  // The first two rows differ only in the icon's y, which flips the side the popover opens on. The
  // next two reach the 8-pixel margins: 1900 + 20 is cut to 1912, and -50 + 20 is raised to 8.
  const Case cases[] = {
      {"task bar at the bottom", TrayRect{1700, 1040, 24, 40}, kScreen, 1724, 1032, true},
      {"task bar at the top", TrayRect{1700, 0, 24, 40}, kScreen, 1724, 48, false},
      {"icon at the very right", TrayRect{1900, 1040, 20, 40}, kScreen, 1912, 1032, true},
      {"icon left of the monitor", TrayRect{-50, 1040, 20, 40}, kScreen, 8, 1032, true},
      {"no tray, scale 1.5", std::nullopt, Monitor{100, 0, 2880, 1620, 1.5}, 2972, 1540, true},
      {"no tray", std::nullopt, kScreen, 1912, 1024, true},
      {"monitor unknown", TrayRect{10, 10, 10, 10}, std::nullopt, 1920, 1032, true},
      {"nothing known", std::nullopt, std::nullopt, 1920, 1032, true},
  };
  for (const Case& c : cases) {
    PopoverAnchor a = place_new_popover(c.tray, c.monitor);
    EXPECT_EQ(a.x, c.x) << c.label;
    EXPECT_EQ(a.y, c.y) << c.label;
    // Comparing the optional with a plain bool also fails when above was left empty.
    EXPECT_EQ(a.above, c.above) << c.label;
  }
}

TEST(PopoverPlacement, PositionKeepsTheRightEdgeAndStaysOnTheMonitor) {
  struct Case {
    const char* label;
    PopoverAnchor anchor;
    double height, scale;
    std::optional<PhysicalPosition> want;
  };
  // In "scaled", 300.5 * 1.5 = 450.75 rounds to 451 and the width becomes 540, so the corner is
  // 1912 - 540 = 1372 and 1032 - 451 = 581. In "not below the monitor" the top moves up from 900
  // to 1080 - 640 = 440.
  const Case cases[] = {
      {"grows upwards", {1912, 1032, true, {}}, 420, 1.0, PhysicalPosition{1552, 612}},
      {"grows downwards", {1724, 48, false, {}}, 300, 1.0, PhysicalPosition{1364, 48}},
      {"scaled", {1912, 1032, true, {}}, 300.5, 1.5, PhysicalPosition{1372, 581}},
      {"not left of the monitor", {100, 1032, true, {}}, 420, 1.0, PhysicalPosition{0, 612}},
      {"not above the monitor", {1912, 300, true, {}}, 640, 1.0, PhysicalPosition{1552, 0}},
      {"not below the monitor", {1912, 900, false, {}}, 640, 1.0, PhysicalPosition{1552, 440}},
      {"taller than the monitor", {1912, 900, false, {}}, 640, 2.0, PhysicalPosition{1192, 0}},
      {"never placed", {1912, 1032, std::nullopt, {}}, 420, 1.0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(popover_position(c.anchor, c.height, c.scale, kScreen), c.want) << c.label;
  // Kept outside the table because the loop passes kScreen for each row.
  EXPECT_EQ(popover_position({1912, 1032, true, {}}, 420, 1.0, std::nullopt), std::nullopt);
}

TEST(PopoverPlacement, RoundingSaturates) {
  EXPECT_EQ(round_saturating(2.5), 3);
  EXPECT_EQ(round_saturating(-2.5), -3);
  EXPECT_EQ(round_saturating(std::nan("")), 0);
  EXPECT_EQ(round_saturating(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(round_saturating(-1e12), std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace tavlin::app
