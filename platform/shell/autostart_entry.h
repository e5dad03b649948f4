// The desktop's counterpart of the Run value that starts a program at sign-in: the XDG autostart
// entry <config home>/autostart/<identifier>.desktop, the config home being $XDG_CONFIG_HOME, else
// $HOME/.config (absolute paths only; with neither there is no entry). The entry is written by atomic
// replace; an entry the desktop switched off (Hidden=true, X-GNOME-Autostart-enabled=false) keeps
// that switch when rewritten.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::platform {

inline constexpr std::string_view kAutostartPathRefused = "the program's path cannot be written in an autostart entry";

// None when neither the XDG config home nor HOME names an absolute folder.
std::optional<std::filesystem::path> autostart_entry_path(std::string_view identifier);
// One argument of an Exec line: quoted, with the quoting rules of desktop entries and the escapes
// of their string values. None for text that is not UTF-8 or holds a control character.
std::optional<std::string> desktop_exec_argument(std::string_view argument);
// Writes the entry that starts the program with its arguments (each plain, unquoted words).
std::expected<void, std::string> write_autostart_entry(std::string_view identifier, std::string_view name,
                                                       const std::filesystem::path& program,
                                                       const std::vector<std::string>& arguments);
// Deletes the entry; a missing one is no error.
std::expected<void, std::string> remove_autostart_entry(std::string_view identifier);

}  // namespace tavlin::platform
