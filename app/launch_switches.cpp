/*
 * Picks at most one registration action for a launch. The tests run in order of priority and the
 * first match returns, so --register-shell-integration takes effect only when none of the other
 * three is given.
 */
#include "app/launch_switches.h"

#include <algorithm>
#include <string_view>

namespace tavlin::app {

std::optional<SwitchRun> select_switch_run(std::span<const std::string> args) {
  const auto given = [&](std::string_view name) { return std::ranges::find(args, name) != args.end(); };
  if (given("--remove-shell-integration")) return SwitchRun::RemoveShellIntegration;
  if (given("--register-badges")) return SwitchRun::RegisterBadges;
  if (given("--remove-badges")) return SwitchRun::RemoveBadges;
  if (given("--register-shell-integration")) return SwitchRun::RegisterShellIntegration;
  return std::nullopt;
}

}  // namespace tavlin::app
