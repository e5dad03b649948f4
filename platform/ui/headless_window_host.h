// A window host with no windows on screen: it keeps every request and the set of open windows,
// with their sizes. The print host and the test recorder both build on it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "platform/loop/window_host.h"

namespace tavlin::platform {

// One request as the host kept it: the operation's name, the label and its details.
struct WindowRequest {
  std::string op;  // "create", "show", "unminimize", "focus", "close", "set_inner_size", "move", "run_script"
  std::string label;
  std::string detail;  // create: page|title|WxH|#rrggbb; set_inner_size: WxH; move: x,y; run_script: the script
  bool operator==(const WindowRequest&) const = default;
};

class HeadlessWindowHost : public WindowHost {
 public:
  WindowResult create(const WindowSpec& spec) override;
  std::optional<WindowInfo> find(const std::string& label) override;
  WindowResult show(const std::string& label) override;
  WindowResult unminimize(const std::string& label) override;
  WindowResult focus(const std::string& label) override;
  WindowResult close(const std::string& label) override;
  WindowResult set_inner_size(const std::string& label, LogicalSize size) override;
  WindowResult move(const std::string& label, PhysicalPosition position) override;
  WindowResult run_script(const std::string& label, const std::string& script) override;
  std::expected<ColourScheme, std::string> colour_scheme(const std::string& label) override;
  std::expected<double, std::string> scale_factor(const std::string& label) override;
  std::expected<std::optional<Monitor>, std::string> primary_monitor() override;

  std::vector<WindowRequest> requests();
  // The inner size last set or created, in whole pixels.
  std::optional<LogicalSize> inner_size(const std::string& label);
  std::vector<std::string> open_labels();

 protected:
  struct OpenWindow {
    WindowInfo info;
    LogicalSize size;
  };
  struct State {
    std::vector<WindowRequest> requests;
    std::vector<OpenWindow> windows;
    ColourScheme scheme = ColourScheme::Light;
    double scale = 1.0;
    std::optional<Monitor> monitor = Monitor{0, 0, 1920, 1080, 1.0};
    std::optional<std::string> fail_next;  // only a test sets it
  };
  Guarded<State> state_{"headless window host"};

 private:
  WindowResult record(WindowRequest request);
};

}  // namespace tavlin::platform
