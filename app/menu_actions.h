// The one dispatcher of the actions that the popover, the status and preferences windows and the
// tray menu name by a short id ("sync-now", "see-status", ...). Each action answers nothing or the
// error text to show. It runs on a worker, never on the window thread: "add-to-tavlin" waits in a
// file picker and "switch-account" calls the service.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/command_seams.h"

namespace tavlin::app {

// The copy of one chosen file into the Tavlin folder, the body of the thread that "add-to-tavlin"
// starts per file; registered with the loop by the program.
struct FileAdder {
  std::function<void(const platform::AppHandle&, const std::shared_ptr<AppState>&, const std::string& path)> add;
};

std::expected<void, std::string> run_action(const UiContext& context, std::string_view id);

}  // namespace tavlin::app
