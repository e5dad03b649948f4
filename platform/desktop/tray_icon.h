// The program's icon in the desktop's notification area: its image, tooltip and menu, the left clicks
// on it and the menu choices. Setters may be called from any thread; clicks and choices arrive on the
// backend's thread (the desktop bus thread for the real tray) and must not block it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlin::platform {

// Row by row, four bytes a pixel: red, green, blue, alpha.
struct TrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const TrayImage&) const = default;
};

// Where the icon was clicked, in physical pixels.
struct TrayClickRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const TrayClickRect&) const = default;
};

struct TrayMenuEntry {
  std::string id;
  std::string label;
  bool separator_before = false;
  bool enabled = true;
  bool visible = true;
  bool operator==(const TrayMenuEntry&) const = default;
};

// None when the desktop did not say where the icon is.
using TrayClickHandler = std::function<void(const std::optional<TrayClickRect>&)>;
using TrayChoiceHandler = std::function<void(const std::string& id)>;

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_image(const TrayImage& image) = 0;
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_menu(const std::vector<TrayMenuEntry>& entries) = 0;
  virtual void on_click(TrayClickHandler handler) = 0;
  virtual void on_choice(TrayChoiceHandler handler) = 0;
};

}  // namespace tavlin::platform
