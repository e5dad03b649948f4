/*
 * Appends each report line to a log file under a time stamp and keeps the same line, without
 * stamp, in memory.
 */
#include "app/explorer/shell_report.h"

#include <fstream>

#include "windows-shell/explorer-snap/shell_logs.h"

namespace tavlin::app {

std::optional<std::filesystem::path> register_shell_log_path() {
  auto fault_log = shell::fault_log_path();
  if (!fault_log) return std::nullopt;
  return fault_log->parent_path() / kRegisterShellLogName;
}

void ShellReport::report_line(std::string_view line) {
  if (log_file) {
    std::error_code ec;
    if (log_file->has_parent_path()) std::filesystem::create_directories(log_file->parent_path(), ec);
    std::ofstream log(*log_file, std::ios::app | std::ios::binary);
    // A clock reading below zero is stamped 0, so -5 gives "[0] ".
    log << "[" << std::max<std::int64_t>(clock(), 0) << "] " << line << "\n";
  }
  lines.emplace_back(line);
}

}  // namespace tavlin::app
