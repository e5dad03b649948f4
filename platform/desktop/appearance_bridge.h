// The desktop's light or dark setting, carried into the registry stand-in where the program reads the
// Windows theme values: org.freedesktop.appearance "color-scheme" of the desktop portal becomes the
// two Personalize DWORDs. Read once at start (1 s at most), again when the portal appears, and on each
// change it announces. Without a portal nothing is written, and the readers' default (dark) holds.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace tavlin::platform {

inline constexpr std::string_view kPersonalizeKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

struct ThemeValues {
  std::uint32_t system_uses_light = 0;
  std::uint32_t apps_use_light = 0;
  bool operator==(const ThemeValues&) const = default;
};

// 1 dark, 2 light, 0 no preference (a dark panel with light windows); none for any other value.
std::optional<ThemeValues> theme_values_for(std::uint32_t color_scheme);

// Follows the portal while it lives; the program keeps one for its whole run.
class AppearanceBridge {
 public:
  virtual ~AppearanceBridge() = default;
};

// Creates the Personalize key (so a watcher always has a key to wait on), reads the portal once and
// starts following it on the desktop bus.
std::expected<std::unique_ptr<AppearanceBridge>, std::string> start_appearance_bridge(Registry& registry);

}  // namespace tavlin::platform
