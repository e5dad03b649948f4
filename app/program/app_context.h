// The application context handed to the framework once at start: the build-time configuration, the
// embedded front-end behind its provider, the default window icon, the product information, the
// window permission policy and the scripts injected into every page. Built once, on the start-up
// thread, and constant afterwards.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_identity.h"
#include "platform/ui/asset_table.h"
#include "platform/ui/window_policy.h"

namespace tavlin::app {

struct AppConfiguration {
  std::string product_name = "Tavlin";
  std::string version = "0.1.12";
  // The install identity's, so the framework names the same program the data folder does.
  std::string identifier = std::string(kAppIdentifier);
  std::string frontend_folder = "app/frontend/";
  std::vector<std::string> packaging_icons{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                           "icons/icon.icns", "icons/icon.ico"};
  bool page_global_object = true;
  bool freeze_prototype = false;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

struct ProductInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// One image of the favicon, kept as it is stored there (PNG) with its size.
struct WindowIcon {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The system's large-icon size; a value below 1 counts as 32.
struct IconMetrics {
  int width = 32;
  int height = 32;
};

struct AppContext {
  AppConfiguration configuration;
  platform::AssetProvider assets;
  std::optional<WindowIcon> default_window_icon;
  std::optional<WindowIcon> app_icon;   // none
  std::optional<WindowIcon> tray_icon;  // none
  ProductInfo product;
  platform::WindowPolicy policy;
  // The framework's global-object script, and the dialog and opener page scripts, in that order:
  // the UI host's one script stands for all three.
  std::vector<std::string_view> page_scripts;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The favicon's PNG image of exactly that size, or the reason there is none.
std::expected<WindowIcon, std::string> icon_of_size(std::string_view ico, std::uint32_t width, std::uint32_t height);

AppContext build_context(platform::AssetTable assets, IconMetrics metrics = {});

}  // namespace tavlin::app
