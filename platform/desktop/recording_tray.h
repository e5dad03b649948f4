// The tray without a desktop: it keeps every call the program made, and lets a test click the icon
// and choose a menu entry (the handlers run on the test's thread).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "platform/desktop/tray_icon.h"

namespace tavlin::platform {

class RecordingTray : public TrayIcon {
 public:
  void set_image(const TrayImage& image) override;
  void set_tooltip(const std::string& text) override;
  void set_menu(const std::vector<TrayMenuEntry>& entries) override;
  void on_click(TrayClickHandler handler) override;
  void on_choice(TrayChoiceHandler handler) override;

  // Every call in order: "image", "tooltip <text>", "menu".
  std::vector<std::string> calls();
  std::optional<TrayImage> image();
  std::optional<std::string> tooltip();
  std::vector<TrayMenuEntry> menu();

  void click(const std::optional<TrayClickRect>& rect);
  void choose(const std::string& id);

 private:
  struct State {
    std::vector<std::string> calls;
    std::optional<TrayImage> image;
    std::optional<std::string> tooltip;
    std::vector<TrayMenuEntry> menu;
    TrayClickHandler click;
    TrayChoiceHandler choice;
  };
  Guarded<State> state_{"recording tray"};
};

}  // namespace tavlin::platform
