// A program started for a test and left running: its standard output is read line by line, it can be
// killed, and its end is awaited with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlin::testing {

class SpawnedChild {
 public:
  SpawnedChild(const std::filesystem::path& program, const std::vector<std::string>& args);
  // Kills the child if it still runs, and reaps it.
  ~SpawnedChild();
  SpawnedChild(const SpawnedChild&) = delete;
  SpawnedChild& operator=(const SpawnedChild&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of its standard output (without the line end), or none at the time limit or end.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Its exit code (or 128 + signal), or none when it still runs at the time limit.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  void kill(int signal);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
  std::optional<int> exit_;
};

}  // namespace tavlin::testing
