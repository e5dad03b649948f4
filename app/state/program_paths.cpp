/*
 * Looks up the environment and the running program's path, giving none or an empty path on
 * failure.
 */
#include "app/state/program_paths.h"

#include <cstdlib>
#include <system_error>

#include "base/text.h"
#include "core/app_identity.h"

namespace tavlin::app {

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> resolve_data_folder() {
  // An empty variable counts as unset: XDG_DATA_HOME="" with HOME unset gives none.
  if (!non_empty_env("XDG_DATA_HOME") && !non_empty_env("HOME")) return std::nullopt;
  return data_folder(process_identity());
}

std::filesystem::path running_program_path() {
  std::error_code error;
  // On Linux this link names the running executable; the error_code form reports a failed read
  // without throwing.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !is_valid_utf8(path.string())) return {};
  return path;
}

}  // namespace tavlin::app
