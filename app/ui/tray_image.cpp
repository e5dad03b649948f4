/*
 * Builds the tray icon by decoding an embedded PNG to RGBA bytes and painting a rimmed, coloured
 * dot over it; a second path takes a PNG out of the favicon and sends it through the same decoder.
 * The tray path reads two process-wide atomics on each call, so new values show only in images
 * made after they are stored. Decoding failures come back as text in std::expected, while the
 * painting step has no failure result.
 */
#include "app/ui/tray_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/ui/embedded_assets.h"

namespace tavlin::app {

namespace {

struct Colour {
  std::uint8_t red, green, blue;
};

constexpr Colour kStateColours[] = {{52, 168, 83}, {66, 133, 244}, {249, 171, 0}, {234, 67, 53}};
constexpr Colour kLightRim{255, 255, 255};
constexpr Colour kDarkRim{32, 33, 36};

// Low byte first: 16, 1, 0, 0 gives 272. The top byte is widened to unsigned before its shift
// because 128 or more shifted by 24 would not fit a signed int. The caller must ensure that at + 3
// lies inside the span.
std::uint32_t little_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

}  // namespace

std::expected<platform::TrayImage, std::string> decode_png(std::span<const std::uint8_t> png) {
  png_image image;
  // libpng's simplified API requires a zeroed structure with its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return std::unexpected(std::string("the image could not be read: ") + image.message);
  // The format must be set before PNG_IMAGE_SIZE, which derives the byte count from it: 32 x 32 x
  // 4 = 4096.
  image.format = PNG_FORMAT_RGBA;
  platform::TrayImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means tightly packed rows, the layout that draw_status_dot indexes.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return std::unexpected("the image could not be decoded: " + reason);
  }
  return out;
}

std::expected<std::span<const std::uint8_t>, std::string> ico_png(std::span<const std::uint8_t> ico) {
  if (ico.size() < 6 || ico[2] != 1 || ico[3] != 0) return std::unexpected(std::string("not an icon file"));
  const std::size_t count = ico[4] | (ico[5] << 8);
  std::optional<std::span<const std::uint8_t>> chosen;
  // The bound admits entry i only when all its 16 bytes are present, so a count larger than the
  // file allows ends the loop early.
  for (std::size_t i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t size = little_u32(ico, entry + 8);
    const std::uint32_t offset = little_u32(ico, entry + 12);
    // Testing the offset first keeps the subtraction from wrapping below zero.
    if (offset > ico.size() || size > ico.size() - offset) continue;
    auto data = ico.subspan(offset, size);
    // The first usable entry is kept until one with a width byte of 32 replaces it and ends the
    // search.
    if (!chosen || ico[entry] == 32) chosen = data;
    if (ico[entry] == 32) break;
  }
  if (!chosen) return std::unexpected(std::string("the icon file holds no image"));
  return *chosen;
}

platform::TrayImage draw_status_dot(platform::TrayImage image, std::uint8_t state_index, bool light) {
  const Colour dot = kStateColours[state_index > 3 ? 0 : state_index];
  const Colour rim = light ? kLightRim : kDarkRim;
  const float w = static_cast<float>(image.width);
  const float h = static_cast<float>(image.height);
  // At 32x32 the radius is 6.08 and the centre 24.92 on both axes, leaving one pixel between dot
  // and edge.
  const float r = 0.19f * std::min(w, h);
  const float cx = w - r - 1.0f;
  const float cy = h - r - 1.0f;
  for (std::uint32_t row = 0; row < image.height; ++row) {
    for (std::uint32_t column = 0; column < image.width; ++column) {
      const float d = std::hypot(static_cast<float>(column) + 0.5f - cx, static_cast<float>(row) + 0.5f - cy);
      // Distances run from pixel centres: column 18, row 24 is about 6.43 away, beyond the 6.08
      // dot but within the 7.58 rim.
      const Colour* paint = d <= r ? &dot : d <= r + 1.5f ? &rim : nullptr;
      if (!paint) continue;
      std::uint8_t* pixel = &image.rgba[(std::size_t{row} * image.width + column) * 4];
      pixel[0] = paint->red;
      pixel[1] = paint->green;
      pixel[2] = paint->blue;
      pixel[3] = 255;
    }
  }
  return image;
}

std::expected<platform::TrayImage, std::string> tray_icon_image() {
  auto base = decode_png(tray_mark_png());
  if (!base) return base;
  return draw_status_dot(std::move(*base), tray_state_index.load(), light_theme_flag.load());
}

std::expected<platform::TrayImage, std::string> default_window_icon() {
  const platform::AssetProvider assets(embedded_assets());
  const auto ico = assets.get("/favicon.ico");
  if (!ico) return std::unexpected(std::string("the program has no favicon"));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(ico->data()), ico->size());
  auto png = ico_png(bytes);
  if (!png) return std::unexpected(png.error());
  return decode_png(*png);
}

}  // namespace tavlin::app
