// The program's windows in Chromium, driven over the debugging pipe, showing pages of the UI host.
// App mode: one browser per run, its first window started empty and led to its boot address; later
// windows are handed to the running browser by a second `chromium --app=<page URL>` and found by
// their URL. Headless mode opens each window as a target of its own. A window the user closes is
// reported; when the browser ends with its last window, the next window starts it again. On an X
// display app windows get their frames through the window's properties.
#pragma once
#include <memory>

#include "platform/loop/window_host.h"
#include "platform/ui/chromium_launch.h"
#include "platform/ui/ui_host.h"

namespace tavlin::platform {

class ChromiumWindowHost : public WindowHost {
 public:
  // `profile` is the private profile folder of this run.
  static std::expected<std::shared_ptr<ChromiumWindowHost>, std::string> create_host(
      BrowserMode mode, std::filesystem::path profile, std::shared_ptr<UiHost> ui);
  ~ChromiumWindowHost() override;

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

  // The script's value (returned by value, promises awaited), for the program and its tests.
  std::expected<nlohmann::json, std::string> evaluate(const std::string& label, const std::string& expression);

  struct State;
  struct OpenWindow;

 private:
  ChromiumWindowHost() = default;
  std::expected<std::shared_ptr<DevToolsPipe>, std::string> browser_pipe(bool& fresh);
  std::expected<std::string, std::string> open_target(DevToolsPipe& pipe, bool fresh, const std::string& ui_id,
                                                      const WindowSpec& spec);
  std::expected<OpenWindow, std::string> open_window(const WindowSpec& spec);
  void apply_frame(OpenWindow window, LogicalSize inner);
  void on_target_gone(const std::string& target);
  void on_browser_gone();
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::platform
