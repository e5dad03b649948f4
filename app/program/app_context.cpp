#include "app/program/app_context.h"

#include <charconv>
#include <cstdio>

#include "app/program/window_permissions.h"
#include "platform/ui/host_script.h"

namespace tavlin::app {
namespace {

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  std::size_t first = text.find('.'), second = text.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  auto major = number(text.substr(0, first));
  auto minor = number(text.substr(first + 1, second - first - 1));
  auto patch = number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  return SemanticVersion{*major, *minor, *patch};
}

std::expected<WindowIcon, std::string> icon_of_size(std::string_view ico, std::uint32_t width, std::uint32_t height) {
  if (ico.size() < 6 || little_endian(ico, 0, 2) != 0 || little_endian(ico, 2, 2) != 1)
    return std::unexpected("not an icon file");
  std::uint32_t count = little_endian(ico, 4, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t entry = 6 + 16 * std::size_t(i);
    if (entry + 16 > ico.size()) return std::unexpected("the icon file is cut short");
    // A stored 0 means 256 pixels.
    std::uint32_t w = little_endian(ico, entry, 1), h = little_endian(ico, entry + 1, 1);
    if ((w == 0 ? 256 : w) != width || (h == 0 ? 256 : h) != height) continue;
    std::uint32_t size = little_endian(ico, entry + 8, 4), offset = little_endian(ico, entry + 12, 4);
    if (std::size_t(offset) + size > ico.size()) return std::unexpected("the icon file is cut short");
    std::string_view image = ico.substr(offset, size);
    if (!image.starts_with("\x89PNG\r\n\x1a\n")) return std::unexpected("the icon image is not PNG");
    return WindowIcon{{image.begin(), image.end()}, width, height};
  }
  return std::unexpected("no " + std::to_string(width) + "x" + std::to_string(height) + " image in the icon");
}

AppContext build_context(platform::AssetTable assets, IconMetrics metrics) {
  AppContext context{AppConfiguration{}, platform::AssetProvider(assets), std::nullopt, std::nullopt, std::nullopt,
                     ProductInfo{}, window_permissions(), {platform::host_script()}};
  const AppConfiguration& config = context.configuration;
  context.product = {config.product_name, parse_semantic_version(config.version).value_or(SemanticVersion{}), "", "",
                     "orvik-files-garrowick"};
  std::uint32_t width = metrics.width < 1 ? 32 : std::uint32_t(metrics.width);
  std::uint32_t height = metrics.height < 1 ? 32 : std::uint32_t(metrics.height);
  std::optional<std::string> favicon = context.assets.get("/favicon.ico");
  auto icon = favicon ? icon_of_size(*favicon, width, height) : std::unexpected(std::string("no /favicon.ico asset"));
  if (icon) {
    context.default_window_icon = std::move(*icon);
  } else {
    std::fprintf(stderr, "failed to load the default window icon from the application icon resource: %s\n",
                 icon.error().c_str());
  }
  return context;
}

}  // namespace tavlin::app
