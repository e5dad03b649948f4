// Programs started by argument vector with posix_spawn, never through a shell. Programs are named by
// absolute path; find_program looks a name up in the absolute folders of PATH.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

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
// The same, then waits up to `grace` for the program to end: its result when it ended by then,
// none while it still runs (it is reaped later all the same).
std::expected<std::optional<ChildResult>, std::string> spawn_detached_within(const std::filesystem::path& program,
                                                                             const std::vector<std::string>& args,
                                                                             std::chrono::milliseconds grace);
// A child with pipes of its own: `to_child` is written by us and read by the child on fd 3, and the
// child writes fd 4, read by us on `from_child` (the layout of a browser's debugging pipe). Standard
// input and output are /dev/null; standard error is kept or dropped.
struct PipedChild {
  pid_t pid = -1;
  int to_child = -1;    // owned by the caller
  int from_child = -1;  // owned by the caller
};
std::expected<PipedChild, std::string> spawn_with_pipes(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args, bool keep_stderr);
// Waits for the child's end.
ChildResult wait_for_child(pid_t pid);

// A run with a time limit: standard input is /dev/null, both output streams are read while the child
// runs, at most `keep_bytes` of each is kept, and once the limit passes the child is killed. Reading
// stops when the child has ended, even if a grandchild still holds the pipes open.
struct LimitedRun {
  int exit_code = -1;  // -1 when ended by a signal
  bool timed_out = false;
  std::string out;
  std::string err;
};
struct RunLimits {
  std::chrono::milliseconds time{60000};
  std::size_t keep_bytes = 1 << 20;
};
std::expected<LimitedRun, std::string> run_with_limits(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args, const RunLimits& limits);

// Starts the program in a session of its own with /dev/null for its three streams and `extra_env`
// ("NAME=value" entries) added to ours; nothing waits for it but a reaper thread.
std::expected<void, std::string> spawn_session_detached(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const std::vector<std::string>& extra_env);

// Starts the program, feeds its input, reads its output and waits for its end.
std::expected<ChildResult, std::string> run_program(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args, const SpawnOptions& options = {});

}  // namespace tavlin::platform
