// The work of the one-shot registration switches and their report lines on standard output. Each
// operation belongs to the Explorer integration and reaches this file through SwitchSeams; one this
// build does not have yet reports that it is not available.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/launch_switches.h"
#include "app/start_up_seams.h"

namespace tavlin::app {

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
