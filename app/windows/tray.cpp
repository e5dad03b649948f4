/*
 * Puts the program's icon on the tray that the loop holds and turns what the user does there into
 * work elsewhere. A click is posted to the loop, where it toggles the popover; a menu choice gets
 * its own thread, which ends in tray_action. Both callbacks hold the loop weakly, since the loop
 * holds the tray and a strong handle would close a cycle. The theme watcher stores
 * light_theme_flag before it asks for a redraw, so the new image is drawn from the new value.
 */
#include "app/windows/tray.h"


#include "app/state/app_state.h"
#include "app/state/engine.h"
#include "app/state/output_lines.h"
#include "app/ui/program_windows.h"
#include "app/ui/sync_status.h"
#include "app/ui/tray_image.h"
#include "app/windows/menu_actions.h"
#include "core/app_identity.h"
#include "platform/desktop/appearance_bridge.h"
#include "platform/desktop/status_notifier_tray.h"
#include "platform/registry/registry.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace {

std::optional<TrayRect> tray_rect_of(const std::optional<platform::TrayClickRect>& click) {
  if (!click) return std::nullopt;
  return TrayRect{click->x, click->y, click->width, click->height};
}

// A tray already managed by the loop wins over making one, so a caller can register its own before
// build_tray_icon. After manage the tray is looked up again, which gives the caller the instance
// the loop holds.
std::expected<std::shared_ptr<platform::TrayIcon>, std::string> tray_of(const platform::AppHandle& app) {
  if (auto tray = app->try_get<platform::TrayIcon>()) return tray;
  auto made = platform::make_status_notifier_tray({std::string(kAppIdentifier), {}});
  if (!made) return std::unexpected(made.error());
  app->manage<platform::TrayIcon>(*made);
  return app->try_get<platform::TrayIcon>();
}

// A choice made before both the state and the engine are registered is dropped, not queued.
void on_choice(const std::weak_ptr<platform::AppLoop>& weak, const std::string& id) {
  auto app = weak.lock();
  if (!app || !app->try_get<AppState>() || !app->try_get<Engine>()) return;
  // A slow action (a picker, a sign-out) must not hold the tray, and two may run at once.
  platform::start_thread_or_die({}, [app, id] { tray_action(app, id); });
}

}  // namespace

std::vector<platform::TrayMenuEntry> tray_menu_entries() {
  std::vector<platform::TrayMenuEntry> entries;
  for (const auto& item : menu_items(false, std::nullopt)) entries.push_back({item.id, item.label, item.separator_before});
  return entries;
}

std::expected<void, std::string> build_tray_icon(const platform::AppHandle& app) {
  auto tray = tray_of(app);
  if (!tray) return std::unexpected(tray.error());
  (*tray)->set_menu(tray_menu_entries());
  (*tray)->set_tooltip("Tavlin");
  auto image = tray_icon_image();
  // With neither a drawn image nor a window icon the tray keeps no image from here, and building
  // still succeeds.
  if (!image) image = default_window_icon();
  if (image) (*tray)->set_image(*image);
  std::weak_ptr<platform::AppLoop> weak = app;
  (*tray)->on_click([weak](const std::optional<platform::TrayClickRect>& click) {
    auto loop = weak.lock();
    if (!loop) return;
    // The rectangle is copied into the task because the click reference belongs to the callback,
    // which may have returned by the time the loop runs it.
    loop->post([loop, rect = tray_rect_of(click)] { (void)toggle_popover(loop, rect); });
  });
  (*tray)->on_choice([weak](const std::string& id) { on_choice(weak, id); });
  return {};
}

void tray_action(const platform::AppHandle& app, std::string_view chosen) {
  auto state = app->try_get<AppState>();
  auto engine = app->try_get<Engine>();
  if (!state || !engine) return;
  std::string id(chosen);
  // The menu is built with the not-paused entries, so the status is asked at the moment of the
  // choice to decide which way "pause" goes.
  if (id == "pause" && std::holds_alternative<status::Paused>(engine->status())) id = "resume";
  if (auto done = run_action(UiContext{app, state, engine}, id); !done)
    print_err("tray: " + std::string(id) + ": " + done.error());
}

void update_tray_icon(const platform::AppHandle& app) {
  auto tray = app->try_get<platform::TrayIcon>();
  if (!tray) return;
  if (auto image = tray_icon_image()) tray->set_image(*image);
}

void set_tray_tooltip(const platform::AppHandle& app, const std::string& text) {
  if (auto tray = app->try_get<platform::TrayIcon>()) tray->set_tooltip(text);
}

bool system_uses_light_theme() {
  auto light = platform::registry().get_dword(platform::Hive::CurrentUser, platform::kPersonalizeKey,
                                              "SystemUsesLightTheme");
  return light && *light == 1;
}

void start_theme_watcher(const platform::AppHandle& app) {
  const bool light = system_uses_light_theme();
  light_theme_flag.store(light);
  update_tray_icon(app);
  // The watcher starts from the value just drawn, so a change after that read differs from it and
  // causes a redraw.
  platform::start_thread_or_die({"tray-theme"}, [app, light] { theme_watch_loop(app, light); });
}

void theme_watch_loop(const platform::AppHandle& app, bool last_light) {
  auto& registry = platform::registry();
  if (!registry.open_key(platform::Hive::CurrentUser, platform::kPersonalizeKey, platform::Access::Read)) return;
  auto watch = registry.watch_key(platform::Hive::CurrentUser, platform::kPersonalizeKey, false);
  if (!watch) return;
  // A change between the caller's read and arming the watch is caught by reading once more first.
  bool look = true;
  while (true) {
    if (!look) {
      auto waited = watch->wait(std::chrono::hours(24));
      if (!waited) return;
      // A day without a change is no failure: look stays false, so the loop waits again without
      // reading.
      if (*waited == platform::WaitResult::TimedOut) continue;
      // A deleted key ends the watcher here; without this check it would read as dark and the loop
      // would go on.
      if (!registry.open_key(platform::Hive::CurrentUser, platform::kPersonalizeKey, platform::Access::Read)) return;
    }
    look = false;
    const bool light = system_uses_light_theme();
    // Other values of the key wake the watch too, and these must not cause a redraw.
    if (light == last_light) continue;
    last_light = light;
    light_theme_flag.store(light);
    update_tray_icon(app);
  }
}

}  // namespace tavlin::app
