// Choosing and wiring the program's window host. TAVLIN_UI names it: "app" (Chromium app windows,
// the default when DISPLAY or WAYLAND_DISPLAY is set), "headless" (Chromium without a display) or
// "print" (no browser; the default without a display). The UI host becomes the loop's event sink,
// and own commands reach the command handler on the loop thread as call records.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/loop/app_loop.h"
#include "platform/ui/ipc_call.h"
#include "platform/ui/ui_host.h"

namespace tavlin::platform {

enum class UiMode { App, Headless, Print };

std::expected<UiMode, std::string> ui_mode_from_environment();

// Takes a call; false when the name is not in the table (the call is then left untouched).
using CommandHandler = std::function<bool(IpcCall&& call)>;

// Posts each call to the loop thread and hands it to the handler there. A name the handler does not
// hold is rejected with the not-found error naming it; a handler that throws rejects with the text.
std::function<void(IpcCall)> dispatch_on_loop(std::weak_ptr<AppLoop> loop, CommandHandler handler);

struct UiStack {
  std::shared_ptr<UiHost> host;
  std::shared_ptr<WindowHost> windows;
};

// Starts the UI host and the chosen window host and sets both on the loop. `options.dispatch` is
// filled in from the handler.
std::expected<UiStack, std::string> start_ui(const AppHandle& loop, UiHostOptions options, CommandHandler handler,
                                            UiMode mode, const std::filesystem::path& browser_profile);

}  // namespace tavlin::platform
