/*
 * Opens, raises, places and closes the windows through the host that the app handle gives, which
 * is fetched anew in each call and may be absent. The set-up, status and preferences windows share
 * show_or_create, while the popover has its own path: work out an anchor, store it, create the
 * window, then size and move it before it is shown. The stored PopoverPlacement links the calls:
 * later resizes read its anchor, and the focus-loss handler leaves there the time that
 * toggle_popover checks.
 */
#include "app/ui/program_windows.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "platform/registry/registry.h"

namespace tavlin::app {

namespace {

using platform::LogicalSize;
using platform::Rgba;
using platform::WindowFrame;
using platform::WindowSpec;

// The card beside the tray: no title bar or border, fixed, on top, no task-bar button.
constexpr WindowFrame kCardFrame{false, false, true, false, std::nullopt};
// Unlike the card, these two do not stay on top and do have a task-bar button.
constexpr WindowFrame kFixedFrame{true, false, false, true, std::nullopt};
constexpr WindowFrame kStatusFrame{true, true, false, true, LogicalSize{360, 360}};

// The order matters to is_dark_theme, which takes the first open window that reports a scheme.
constexpr std::array<const char*, 4> kLabels{"popover", "setup", "status", "prefs"};
constexpr double kPopoverStartHeight = 420;
constexpr auto kReopenGuard = std::chrono::milliseconds(400);

// Returned by the functions that open windows; those returning void just do nothing without a
// host.
WindowResult no_host() { return std::unexpected(std::string("the windows cannot be shown yet")); }

Rgba theme_background(const AppHandle& app) {
  return is_dark_theme(app) ? Rgba{30, 31, 32, 255} : Rgba{255, 255, 255, 255};
}

// Brings an open window forward, or creates it and then brings it forward.
WindowResult show_or_create(const AppHandle& app, WindowSpec spec) {
  auto host = app->window_host();
  if (!host) return no_host();
  // This check keeps one window per label. The background is worked out only for a new window, so
  // an open one keeps the colour it was created with.
  if (!host->find(spec.label)) {
    spec.background = theme_background(app);
    if (auto made = host->create(spec); !made) return made;
  }
  show_and_focus(*host, spec.label);
  return {};
}

}  // namespace

void show_and_focus(platform::WindowHost& host, const std::string& label) {
  (void)host.show(label);
  (void)host.unminimize(label);
  (void)host.focus(label);
}

bool is_dark_theme(const AppHandle& app) {
  if (auto host = app->window_host()) {
    for (const char* label : kLabels) {
      if (!host->find(label)) continue;
      // An open window without a readable scheme is passed over, and the next label or the
      // registry decides.
      if (auto scheme = host->colour_scheme(label)) return *scheme == platform::ColourScheme::Dark;
    }
  }
  auto light = platform::registry().get_dword(platform::Hive::CurrentUser,
                                              "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                              "AppsUseLightTheme");
  return !(light && *light == 1);
}

std::optional<std::string> location_hash_script(std::string_view page) {
  const auto hash = page.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  // Wraps the text as a JSON string without parsing it. The dump then adds quotes and escapes, so
  // a quote or backslash in the fragment cannot end the script's string literal: a"b becomes
  // "a\"b".
  const nlohmann::json fragment = std::string(page.substr(hash + 1));
  // With the default handler, dump throws on bytes that are not UTF-8; replace puts U+FFFD there.
  return "location.hash = " + fragment.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WindowResult show_popover(const AppHandle& app, std::string_view page, const std::optional<TrayRect>& tray) {
  auto host = app->window_host();
  if (!host) return no_host();
  // For an open popover the page and the tray rectangle are ignored, and the stored anchor stays
  // as it is.
  if (host->find("popover")) {
    show_and_focus(*host, "popover");
    return {};
  }
  std::optional<platform::Monitor> monitor;
  if (auto found = host->primary_monitor()) monitor = *found;
  PopoverAnchor placed = place_new_popover(tray, monitor);
  if (auto placement = app->try_get<PopoverPlacement>()) {
    // Field by field, because assigning the whole record would wipe last_closed. The anchor must
    // be stored before set_popover_height below reads it back.
    auto anchor = placement->anchor.lock();
    anchor->x = placed.x;
    anchor->y = placed.y;
    anchor->above = placed.above;
  }
  WindowSpec spec{"popover", std::string(page), "Tavlin", {kPopoverWidth, kPopoverStartHeight}, theme_background(app),
                  kCardFrame};
  if (auto made = host->create(spec); !made) return made;
  // exchange returns the old value, so one caller alone subscribes, even when two threads get here
  // together. Without the flag each new popover would add another handler. A failed create returns
  // earlier and leaves the flag unset.
  if (auto placement = app->try_get<PopoverPlacement>(); placement && !placement->listening.exchange(true)) {
    // The handler holds the loop weakly, so a subscription kept by the host does not keep the loop
    // alive.
    host->subscribe([weak = std::weak_ptr<platform::AppLoop>(app)](const platform::WindowEvent& event) {
      if (auto loop = weak.lock()) on_popover_window_event(loop, event);
    });
  }
  // Moves the window to its anchor while it has not been shown yet.
  set_popover_height(app, kPopoverStartHeight);
  show_and_focus(*host, "popover");
  return {};
}

void close_popover(const AppHandle& app) {
  auto host = app->window_host();
  if (host && host->find("popover")) (void)host->close("popover");
}

void set_popover_height(const AppHandle& app, double height) {
  auto host = app->window_host();
  if (!host) return;
  const double scale = host->scale_factor("popover").value_or(1.0);
  std::optional<PopoverAnchor> anchor;
  if (auto placement = app->try_get<PopoverPlacement>()) anchor = placement->anchor.copy();
  std::optional<platform::Monitor> monitor;
  if (auto found = host->primary_monitor()) monitor = *found;
  (void)host->set_inner_size("popover", LogicalSize{kPopoverWidth, height});
  // Without a registered placement the popover is still sized, but stays where the host put it.
  if (!anchor) return;
  if (auto position = popover_position(*anchor, height, scale, monitor)) (void)host->move("popover", *position);
}

void resize_popover(const AppHandle& app, double height) { set_popover_height(app, std::clamp(height, 120.0, 640.0)); }

WindowResult show_setup_window(const AppHandle& app, std::string_view page) {
  return show_or_create(app, WindowSpec{"setup", std::string(page), "Tavlin", {400, 440}, std::nullopt, kFixedFrame});
}

WindowResult show_status_window(const AppHandle& app) {
  return show_or_create(app, WindowSpec{"status", "status.html", "Tavlin status", {640, 680}, std::nullopt, kStatusFrame});
}

WindowResult show_prefs_window(const AppHandle& app, std::string_view page) {
  auto host = app->window_host();
  if (!host) return no_host();
  // Only an open window needs the script, as a new one is created with the whole page, "#" part
  // included.
  if (host->find("prefs")) {
    if (auto script = location_hash_script(page)) (void)host->run_script("prefs", *script);
  }
  return show_or_create(app, WindowSpec{"prefs", std::string(page), "Tavlin preferences", {760, 520}, std::nullopt,
                                        kFixedFrame});
}

WindowResult toggle_popover(const AppHandle& app, const std::optional<TrayRect>& tray) {
  auto host = app->window_host();
  if (!host) return no_host();
  // Closing by click leaves last_closed alone, so the next click can open the popover at once.
  if (host->find("popover")) return host->close("popover");
  if (auto placement = app->try_get<PopoverPlacement>()) {
    const auto closed = placement->anchor.lock()->last_closed;
    // Swallowing the click counts as success. After 399 ms nothing opens; from 400 ms on it does.
    if (closed && placement->now() - *closed < kReopenGuard) return {};
  }
  return show_popover(app, "popover.html", tray);
}

void on_popover_window_event(const AppHandle& app, const platform::WindowEvent& event) {
  if (event.label != "popover" || event.kind != platform::WindowEventKind::Unfocused) return;
  // Noted before the close and read from the same clock as in toggle_popover, so the two times can
  // be compared.
  if (auto placement = app->try_get<PopoverPlacement>()) placement->anchor.lock()->last_closed = placement->now();
  if (auto host = app->window_host()) (void)host->close("popover");
}

void raise_setup_window(const AppHandle& app) {
  auto host = app->window_host();
  if (!host) return;
  if (!host->find("setup")) {
    (void)show_setup_window(app, "setup.html#2");
    // The result of opening was dropped, so a second look tells whether there is a window to
    // raise.
    if (!host->find("setup")) return;
  }
  show_and_focus(*host, "setup");
}

}  // namespace tavlin::app
