// Frames for windows another process made on an X display (the browser's app windows, also under
// XWayland): a window is found by its process and the instance part of its WM_CLASS, and given the
// frame through the properties window managers read. libX11 is loaded at run time, so a machine
// without it or without a display (Wayland only, headless) still runs, with nothing applied.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tavlin::platform {

struct PixelSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// In physical pixels of the X window.
struct X11Frame {
  bool decorated = true;
  bool above = false;
  bool skip_taskbar = false;
  std::optional<PixelSize> fixed_size;
  std::optional<PixelSize> min_size;
};

using X11WindowId = unsigned long;

// The top-level window of that process whose WM_CLASS instance passes the test, waiting up to
// `limit` for it to appear.
std::optional<X11WindowId> find_x11_window(pid_t pid, const std::function<bool(std::string_view)>& instance_matches,
                                           std::chrono::milliseconds limit);

// Sets the frame's properties; a mapped window's state also goes to the window manager as a
// request. A window that has gone is passed over.
void apply_x11_frame(X11WindowId window, const X11Frame& frame);

}  // namespace tavlin::platform
