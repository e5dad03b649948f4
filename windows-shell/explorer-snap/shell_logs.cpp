/*
 * Appends lines to the fault and trace logs, which share the folder that fault_log_path gives.
 */
#include "windows-shell/explorer-snap/shell_logs.h"

#include <string>

#include "windows-shell/explorer-snap/snapshot_files.h"

namespace tavlin::shell {

std::optional<std::filesystem::path> fault_log_path() {
  auto local = local_app_data();
  if (!local) return std::nullopt;
  return path_from_utf8(*local) / "Orvik Files" / kFaultLogName;
}

void write_shell_fault(std::string_view tag) {
  auto path = fault_log_path();
  if (!path) return;
  std::error_code ignored;
  // The folder is created here for a first fault. Tracing needs no such step, since its switch
  // file must already be in that folder.
  std::filesystem::create_directories(path->parent_path(), ignored);
  append_line(*path, "panic in " + std::string(tag) + "\n");
}

void shell_trace(std::string_view line) {
  auto path = fault_log_path();
  if (!path) return;
  auto folder = path->parent_path();
  // The switch is looked up on every call, so tracing can be turned on or off while the process
  // runs.
  if (!file_exists(folder / kTraceSwitchName)) return;
  append_line(folder / kTraceLogName, std::string(line) + "\n");
}

}  // namespace tavlin::shell
