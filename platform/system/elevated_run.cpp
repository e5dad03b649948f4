#include "platform/system/elevated_run.h"

#include <optional>
#include <utility>

#include "platform/system/child_process.h"
#include "platform/system/environment.h"

namespace tavlin::platform {

namespace {

// The consent program and its arguments, or none when nobody can be asked.
std::optional<std::pair<std::filesystem::path, std::vector<std::string>>> consent_asker() {
  if (auto prompt = env_var(kElevationPromptEnvVar); prompt && !prompt->empty()) {
    std::filesystem::path program(*prompt);
    if (!program.is_absolute()) return std::nullopt;
    return std::pair{program, std::vector<std::string>{}};
  }
  bool display = env_var("DISPLAY").value_or("").size() > 0 || env_var("WAYLAND_DISPLAY").value_or("").size() > 0;
  auto zenity = display ? find_program("zenity") : std::nullopt;
  if (!zenity) return std::nullopt;
  return std::pair{*zenity, std::vector<std::string>{"--question", "--title=Tavlin",
                                                     std::string("--text=") + kElevationQuestion}};
}

}  // namespace

bool run_elevated(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  if (!program.is_absolute()) return false;
  auto asker = consent_asker();
  if (!asker) return false;
  auto answer = run_program(asker->first, asker->second);
  if (!answer || answer->exit_code != 0) return false;
  return spawn_session_detached(program, arguments, {std::string(kElevatedEnvVar) + "=1"}).has_value();
}

}  // namespace tavlin::platform
