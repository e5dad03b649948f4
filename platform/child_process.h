// Programs started by argument vector with posix_spawn, never through a shell. Programs are named by
// absolute path; find_program looks a name up in the absolute folders of PATH.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::platform {

struct ChildResult {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string output;  // standard output, when captured
};

struct SpawnOptions {
  std::optional<std::string> input;  // written to standard input, which is then closed
  bool capture_output = false;
};

// The absolute path of the program, or none.
std::optional<std::filesystem::path> find_program(std::string_view name);
// A program path from an environment override (which must be absolute), else found on PATH.
std::expected<std::filesystem::path, std::string> program_from(std::string_view env_name, std::string_view name);

// Starts the program; its children are reaped by a thread of their own, so nothing waits for it.
std::expected<void, std::string> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);
// Starts the program, feeds its input, reads its output and waits for its end.
std::expected<ChildResult, std::string> run_program(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args, const SpawnOptions& options = {});

}  // namespace tavlin::platform
