/*
 * Checks the tray image at three levels: painting a dot on the decoded mark, choosing colours from
 * arguments or the process-wide atomics, and rejecting unusable bytes. Expected pixels rest on the
 * 32x32 size of the mark, which fixes the dot's centre and radius.
 */
#include "app/ui/tray_image.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

using platform::TrayImage;

struct Pixel {
  std::uint8_t r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

Pixel at(const TrayImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TrayImage mark() {
  auto image = decode_png(tray_mark_png());
  // A failed decode is recorded without stopping the caller, which then receives an empty image.
  EXPECT_TRUE(image) << image.error();
  return image.value_or(TrayImage{});
}

TEST(TrayImage, TheDotAndItsRimNearTheBottomRightCorner) {
  const TrayImage base = mark();
  // The size checks are fatal because the coordinates below are valid only for a 32x32 image.
  ASSERT_EQ(base.width, 32u);
  ASSERT_EQ(base.height, 32u);
  const TrayImage drawn = draw_status_dot(base, 1, false);
  EXPECT_EQ(at(drawn, 24, 24), (Pixel{66, 133, 244, 255}));
  EXPECT_EQ(at(drawn, 18, 24), (Pixel{32, 33, 36, 255}));
  // Column 16, row 24 lies about 8.43 from the centre, just past the rim's 7.58; the corner at 31,
  // 31 is about 9.31 away.
  for (auto [x, y] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{16, 24}, {0, 0}, {31, 0}, {0, 31}, {31, 31}})
    EXPECT_EQ(at(drawn, x, y), at(base, x, y)) << x << "," << y;
  // Steps one RGBA pixel at a time, so i / 4 is the pixel's index; whatever the drawing changed
  // must be fully opaque.
  for (std::size_t i = 0; i < drawn.rgba.size(); i += 4) {
    if (!std::equal(&drawn.rgba[i], &drawn.rgba[i] + 4, &base.rgba[i])) {
      EXPECT_EQ(drawn.rgba[i + 3], 255) << i / 4;
    }
  }
}

TEST(TrayImage, ColoursByIndexAndRimByTheme) {
  const TrayImage base = mark();
  EXPECT_EQ(at(draw_status_dot(base, 3, false), 24, 24), (Pixel{234, 67, 53, 255}));
  EXPECT_EQ(at(draw_status_dot(base, 7, false), 24, 24), (Pixel{52, 168, 83, 255}));
  EXPECT_EQ(at(draw_status_dot(base, 2, true), 18, 24), (Pixel{255, 255, 255, 255}));

  tray_state_index.store(2);
  light_theme_flag.store(true);
  auto current = tray_icon_image();
  // Both globals are restored before the fatal assertion, so a failure there cannot leave them
  // changed for other tests.
  tray_state_index.store(0);
  light_theme_flag.store(false);
  ASSERT_TRUE(current) << current.error();
  EXPECT_EQ(at(*current, 24, 24), (Pixel{249, 171, 0, 255}));
  EXPECT_EQ(at(*current, 18, 24), (Pixel{255, 255, 255, 255}));
}

TEST(TrayImage, ADamagedPngIsAnErrorAndTheFaviconStandsIn) {
  auto png = tray_mark_png();
  std::vector<std::uint8_t> damaged(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  EXPECT_FALSE(decode_png(damaged));
  const std::vector<std::uint8_t> not_png{1, 2, 3, 4};
  EXPECT_FALSE(decode_png(not_png));
  EXPECT_FALSE(ico_png(not_png));
  auto fallback = default_window_icon();
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_EQ(fallback->width, 32u);
}

}  // namespace
}  // namespace tavlin::app
