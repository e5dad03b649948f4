// The report of a shell-integration switch run: lines kept in order for the switch to print, each
// also appended to register-shell.log with the time it was made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace tavlin::app {

inline constexpr std::string_view kRegisterShellLogName = "register-shell.log";

// Beside the extensions' fault log; none when there is no app-data folder.
std::optional<std::filesystem::path> register_shell_log_path();

struct ShellReport {
  std::optional<std::filesystem::path> log_file;
  std::function<std::int64_t()> clock = now_unix;
  std::vector<std::string> lines;

  // Logging is best effort: the line is kept in the report whatever happens to the file.
  void report_line(std::string_view line);
};

}  // namespace tavlin::app
