// The one-shot Explorer registration switches of the command line and which of them a launch runs.
// Each is matched against whole arguments, exactly and case-sensitively, anywhere on the line.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace tavlin::app {

enum class SwitchRun { RemoveShellIntegration, RegisterBadges, RemoveBadges, RegisterShellIntegration };

// The removal of the whole integration wins over everything; of the badge switches, registering wins.
std::optional<SwitchRun> select_switch_run(std::span<const std::string> args);

}  // namespace tavlin::app
