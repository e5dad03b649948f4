// The permission policy of the program's four windows: the framework operations the UI host offers
// (listening to events, stopping, opening a URL) granted to the labels popover, prefs, setup and
// status for the program's own pages, and the URL patterns the opener accepts. Own commands are not
// in it: they reach the command table whatever the window's label.
#pragma once
#include <array>
#include <string_view>

#include "platform/ui/window_policy.h"

namespace tavlin::app {

inline constexpr std::array<std::string_view, 4> kWindowLabels{"popover", "prefs", "setup", "status"};

platform::WindowPolicy window_permissions();

}  // namespace tavlin::app
