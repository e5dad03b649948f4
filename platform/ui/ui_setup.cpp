/*
 * Chooses the window mode from the environment, then connects the UI host, a window host and the
 * loop. A page call goes from the host through the dispatch function to the loop thread, where the
 * handler takes it or it is rejected. The callbacks given to the host hold the loop weakly, so
 * they do not keep it alive.
 */
#include "platform/ui/ui_setup.h"

#include "platform/system/environment.h"
#include "platform/ui/chromium_window_host.h"
#include "platform/ui/print_window_host.h"

namespace tavlin::platform {

// An empty TAVLIN_UI counts as unset. Names are matched exactly, so "App" is an error and not a
// fallback.
std::expected<UiMode, std::string> ui_mode_from_environment() {
  std::optional<std::string> chosen = env_var("TAVLIN_UI");
  if (!chosen || chosen->empty()) {
    bool display = env_var("DISPLAY").value_or("") != "" || env_var("WAYLAND_DISPLAY").value_or("") != "";
    return display ? UiMode::App : UiMode::Print;
  }
  if (*chosen == "app") return UiMode::App;
  if (*chosen == "headless") return UiMode::Headless;
  if (*chosen == "print") return UiMode::Print;
  return std::unexpected("TAVLIN_UI must be app, headless or print, not " + *chosen);
}

std::function<void(IpcCall)> dispatch_on_loop(std::weak_ptr<AppLoop> loop, CommandHandler handler) {
  return [loop, handler = std::move(handler)](IpcCall call) {
    std::shared_ptr<AppLoop> app = loop.lock();
    if (!app) return;  // the call's answer rejects it as dropped
    // Both callbacks need the same call, one to run it and one to reject it, so they share it.
    auto held = std::make_shared<IpcCall>(std::move(call));
    app->post(
        [held, handler] {
          // The move is only a cast: a handler that returns false has left the call alone, so its
          // command and answer can still be used here.
          if (!handler(std::move(*held))) held->answer.reject(command_not_found_text(held->command));
        },
        [held](const std::string& text) { held->answer.reject(text); });
  };
}

std::expected<UiStack, std::string> start_ui(const AppHandle& loop, UiHostOptions options, CommandHandler handler,
                                            UiMode mode, const std::filesystem::path& browser_profile) {
  options.dispatch = dispatch_on_loop(loop, std::move(handler));
  options.focus_lost = [weak = std::weak_ptr<AppLoop>(loop)](const std::string& label) {
    auto app = weak.lock();
    // Looked up at each report, because the window host is set on the loop only after the UI host
    // has started.
    auto windows = app ? app->window_host() : nullptr;
    if (windows) windows->focus_lost(label);
  };
  auto host = UiHost::start(std::move(options));
  if (!host) return std::unexpected(host.error());
  UiStack stack{*host, nullptr};
  if (mode == UiMode::Print) {
    stack.windows = std::make_shared<PrintWindowHost>(stack.host);
  } else {
    auto chromium = ChromiumWindowHost::create_host(mode == UiMode::App ? BrowserMode::App : BrowserMode::Headless,
                                                    browser_profile, stack.host);
    if (!chromium) return std::unexpected(chromium.error());
    stack.windows = *chromium;
  }
  // Set only once both hosts exist, so a failed start leaves the loop's sink and window host as
  // they were.
  loop->set_event_sink(stack.host);
  loop->set_window_host(stack.windows);
  return stack;
}

}  // namespace tavlin::platform
