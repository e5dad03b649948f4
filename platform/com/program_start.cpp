// Starting a program by its argument vector, the stand-in for the shell's launch.
#include <spawn.h>
#include <sys/wait.h>

#include "platform/com/shell_standins.h"

extern char** environ;

namespace tavlin::platform {

bool start_program(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> owned;
  owned.reserve(arguments.size() + 1);
  owned.push_back(program);
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the path is used as given, never searched for on PATH.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The program runs on its own; a short-lived reaper keeps it from lingering as a zombie of the host.
  int status = 0;
  return waitpid(pid, &status, WNOHANG) >= 0;
}

}  // namespace tavlin::platform
