// The program's windows, each showing one page and known by its label. Every operation may be called
// from any thread and answers success or the host's error text. A backend reports a window the user
// closed to its listeners; the application loop listens and asks to exit (without a code) when no
// window is left.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.h"

namespace tavlin::platform {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Rgba&) const = default;
};

// How a window is framed; a backend applies what its desktop allows.
struct WindowFrame {
  bool decorated = true;  // title bar and border
  bool resizable = true;
  bool always_on_top = false;
  bool in_taskbar = true;
  std::optional<LogicalSize> min_size;
  bool operator==(const WindowFrame&) const = default;
};

struct WindowSpec {
  std::string label;
  std::string page;  // "popover.html", "setup.html#2", ...
  std::string title;
  LogicalSize inner_size;
  std::optional<Rgba> background;
  WindowFrame frame;
  bool operator==(const WindowSpec&) const = default;
};

struct WindowInfo {
  std::string label;
  std::string page;
  std::string title;
  bool operator==(const WindowInfo&) const = default;
};

enum class ColourScheme { Light, Dark };

// In physical pixels.
struct Monitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

enum class WindowEventKind { ClosedByUser, Focused, Unfocused };

struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::ClosedByUser;
  // For ClosedByUser: whether it was the last open window.
  bool last = false;
  bool operator==(const WindowEvent&) const = default;
};

using WindowListener = std::function<void(const WindowEvent&)>;
using WindowResult = std::expected<void, std::string>;

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Opens a new window; a label already open is an error.
  virtual WindowResult create(const WindowSpec& spec) = 0;
  // The open window of that label, or none.
  virtual std::optional<WindowInfo> find(const std::string& label) = 0;
  virtual WindowResult show(const std::string& label) = 0;
  virtual WindowResult unminimize(const std::string& label) = 0;
  virtual WindowResult focus(const std::string& label) = 0;
  // Closes the window as the program (not reported as a user's close).
  virtual WindowResult close(const std::string& label) = 0;
  // Whole logical pixels: fractions are rounded.
  virtual WindowResult set_inner_size(const std::string& label, LogicalSize size) = 0;
  virtual WindowResult move(const std::string& label, PhysicalPosition position) = 0;
  // Runs the script in the window's page; its result is not read.
  virtual WindowResult run_script(const std::string& label, const std::string& script) = 0;
  virtual std::expected<ColourScheme, std::string> colour_scheme(const std::string& label) = 0;
  virtual std::expected<double, std::string> scale_factor(const std::string& label) = 0;
  // None when the host knows no monitor.
  virtual std::expected<std::optional<Monitor>, std::string> primary_monitor() = 0;

  // Listeners are called on the backend's thread; they must not block.
  void subscribe(WindowListener listener);
  // The window's page lost the focus (its "blur"): reported to the listeners as Unfocused.
  void focus_lost(const std::string& label);

 protected:
  // For backends: the user closed this window; `last` when no window is left open.
  void report(const WindowEvent& event);

 private:
  Guarded<std::vector<WindowListener>> listeners_{"window listeners"};
};

}  // namespace tavlin::platform
