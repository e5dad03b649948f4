// Start with Windows: the value "Tavlin" under the user's Run key, which starts the program quietly
// ("--background") at sign-in, and beside it the desktop's own autostart entry, so the switch also
// works where no Run key is read. The old value "Orvik Files" goes whenever the entry is written or
// removed. Each call opens and closes what it touches.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.h"

namespace tavlin::app {

inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// On writes both entries for the program (the Run value even when the autostart entry cannot take
// the path); off removes both. The first error's text.
std::expected<void, std::string> set_run_entry(std::string_view key_path,
                                               const std::optional<std::filesystem::path>& program, bool on);
// Brings both entries in line with `start_with_windows` for the program; nothing without a program
// path. A failure is written to standard error. Takes the index lock itself: never call it under it.
void sync_run_entry(AppState& state, const std::filesystem::path& program);
// The line the removal of the shell integration reports.
std::string remove_run_entry();

}  // namespace tavlin::app
