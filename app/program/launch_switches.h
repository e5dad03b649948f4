// The one-shot Explorer registration switches of the command line and which of them a launch runs.
// Each is matched against whole arguments, exactly and case-sensitively, anywhere on the line. The
// work of each belongs to the Explorer integration and reaches this file through SwitchSeams; its
// report lines go to standard output.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/state/output_lines.h"

namespace tavlin::app {

enum class SwitchRun { RemoveShellIntegration, RegisterBadges, RemoveBadges, RegisterShellIntegration };

// The removal of the whole integration wins over everything; of the badge switches, registering wins.
std::optional<SwitchRun> select_switch_run(std::span<const std::string> args);

using ReportLines = std::vector<std::string>;

struct SwitchSeams {
  std::function<ReportLines(const std::filesystem::path& program)> remove_shell_integration;
  std::function<std::string()> remove_autostart_entry;
  // The removals answer the lines of what failed; none when all went.
  std::function<ReportLines(const std::filesystem::path& program)> remove_badge_registrations;
  std::function<ReportLines()> remove_machine_shell_handlers;
  std::function<std::string(const std::filesystem::path& program)> register_badges;
  std::function<std::string(const std::filesystem::path& program)> register_columns;
  std::function<ReportLines(const std::filesystem::path& program)> register_shell;
};

void run_switch(SwitchRun run, const std::filesystem::path& program, const SwitchSeams& seams,
                const OutputLines& out);

}  // namespace tavlin::app
