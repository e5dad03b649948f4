/*
 * Builds the parameter text for a verb and starts the program, whose path is read from the
 * registry anew at each launch.
 */
#include "windows-shell/context-menu/verb_launch.h"

#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/com-server/shell_registry.h"
#include "windows-shell/context-menu/verb_start.h"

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
  start_verb({*exe, std::string(kVerbWords.at(static_cast<std::size_t>(word))), path, verb_parameters(path, word)});
}

}  // namespace tavlin::shell
