#include "windows-shell/explorer-snap/shell_logs.h"

#include <string>

#include "platform/environment.h"
#include "windows-shell/explorer-snap/snapshot_files.h"

namespace tavlin::shell {

std::optional<std::filesystem::path> fault_log_path() {
  auto local = platform::env_var("LOCALAPPDATA");
  if (!local || local->empty()) return std::nullopt;
  return std::filesystem::path(*local) / "Orvik Files" / kFaultLogName;
}

void write_shell_fault(std::string_view tag) {
  auto path = fault_log_path();
  if (!path) return;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  append_line(*path, "panic in " + std::string(tag) + "\n");
}

void shell_trace(std::string_view line) {
  auto path = fault_log_path();
  if (!path) return;
  auto folder = path->parent_path();
  std::error_code ec;
  if (!std::filesystem::exists(folder / kTraceSwitchName, ec)) return;
  append_line(folder / kTraceLogName, std::string(line) + "\n");
}

}  // namespace tavlin::shell
