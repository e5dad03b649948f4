// The card, menu and tray actions the program carries out itself: "quit", "sync-now", "pause",
// "resume", "mass-delete-restore" and "mass-delete-trash". Any other id goes to the UI seam, and is
// refused while that has no body for it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app/command_seams.h"

namespace tavlin::app {

std::expected<void, std::string> run_menu_action(const UiContext& context, const CommandSeams& seams,
                                                 std::string_view id);

}  // namespace tavlin::app
