// The --register-shell-integration run: the user's Explorer switches decide what is registered (the
// navigation-pane entry, the user's extensions, the machine-wide badges and columns where rights
// allow, the first-menu package), the shell is told, and every step is a line of the report.
#pragma once

#include <filesystem>

#include "app/explorer/shell_report.h"
#include "app/explorer/user_extensions.h"

namespace tavlin::app {

struct ShellRunInput {
  std::filesystem::path install_folder;  // empty when the program's path cannot be had
  std::filesystem::path program;
};

// The "Add to Tavlin" verb of the user's own classes (no key prefix).
AddVerbOperations user_add_verb();

void register_shell(const ShellRunInput& input, ShellReport& report);

}  // namespace tavlin::app
