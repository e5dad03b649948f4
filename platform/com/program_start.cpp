// Starting a program by its argument vector, the stand-in for the shell's launch.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/com/shell_standins.h"

extern char** environ;

namespace tavlin::platform {

namespace {

// The started program runs on its own; a thread that waits for it keeps it from lingering as a
// zombie of a long-lived host. A waitpid of one child leaves the host's other children alone.
void reap_when_done(pid_t pid) {
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the program still runs, only its exit status waits for the host to end.
  }
}

}  // namespace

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
  reap_when_done(pid);
  return true;
}

}  // namespace tavlin::platform
