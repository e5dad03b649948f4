// The one dispatcher of the actions that the popover, the status and preferences windows and the
// tray menu name by a short id ("sync-now", "see-status", ...). Each action answers nothing or the
// error text to show. It runs on a worker, never on the window thread: "add-to-tavlin" waits in a
// file picker and "switch-account" calls the service.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "app/state/engine.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

// What an action runs with: the loop, the state and the sync control.
struct UiContext {
  platform::AppHandle app;
  std::shared_ptr<AppState> state;
  std::shared_ptr<Engine> engine;
};

std::expected<void, std::string> run_action(const UiContext& context, std::string_view id);

}  // namespace tavlin::app
