#include "windows-shell/context-menu/verb_launch.h"

#include <filesystem>

#include "platform/com/shell_standins.h"
#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/com-server/shell_registry.h"

namespace tavlin::shell {

std::string verb_parameters(std::string_view path, int word) {
  std::string quoted_path(path);
  if (!quoted_path.empty() && quoted_path.back() == '\\') quoted_path += '\\';
  return "--web " + std::string(kVerbWords.at(static_cast<std::size_t>(word))) + " \"" + quoted_path + "\"";
}

std::optional<std::string> read_exe_path() { return read_registry_text(RootKey::CurrentUser, kProgramKey, "ExePath"); }

void launch_verb(const std::string& path, int word) {
  auto exe = read_exe_path();
  if (!exe) return;
  std::filesystem::path program(*exe);
  std::error_code ec;
  if (!program.is_absolute() || !std::filesystem::is_regular_file(program, ec)) return;
  // The path goes as one argument of its own: a " in a Linux file name cannot add arguments.
  platform::start_program(*exe, {"--web", std::string(kVerbWords.at(static_cast<std::size_t>(word))), path});
}

}  // namespace tavlin::shell
