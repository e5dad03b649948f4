// Environment names and the folders of this platform. Windows names the program reads map to their
// Linux counterparts here and only here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::platform {

// The variable's value, or none when unset. USERPROFILE reads HOME, APPDATA and LOCALAPPDATA read the
// XDG data home (LOCALAPPDATA is unset when neither XDG_DATA_HOME nor HOME is), ProgramData is
// <platform root>/ProgramData, and COMPUTERNAME falls back to the host name when unset.
std::optional<std::string> env_var(std::string_view name);

// $HOME, or the current folder when unset.
std::filesystem::path home_folder();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path data_home();
// $XDG_STATE_HOME, else ~/.local/state.
std::filesystem::path state_home();
// $XDG_RUNTIME_DIR, else <platform root>/run.
std::filesystem::path runtime_folder();
// <temp folder>/<name>-<user id>: a short name of this user's own, for paths that must stay short
// (a Unix socket's). The caller makes it 0700 and checks that this user owns it.
std::filesystem::path user_temp_folder(std::string_view name);
// Where the platform layer keeps its state: $TAVLIN_PLATFORM_ROOT, else <state home>/tavlin-platform.
std::filesystem::path platform_root();

}  // namespace tavlin::platform
