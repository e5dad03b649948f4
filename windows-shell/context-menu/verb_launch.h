// Starting the desktop program for a verb: "--web", the verb word and the item's path. The program's
// path is ExePath under the program's key in HKEY_CURRENT_USER; a verb does nothing without it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::shell {

inline constexpr std::array<std::string_view, 5> kVerbWords{"open", "share", "send", "details", "copy"};
inline constexpr int kOpenWord = 0;
inline constexpr int kSendWord = 2;
inline constexpr int kDetailsWord = 3;

// The parameter text of the shell's launch: --web, the word and the path in double quotes, with one
// more backslash after a path that ends in one.
std::string verb_parameters(std::string_view path, int word);
// ExePath by the reading rules, or none.
std::optional<std::string> read_exe_path();
// Starts the program named by ExePath and forgets it; nothing without ExePath (verb_start.h).
void launch_verb(const std::string& path, int word);

}  // namespace tavlin::shell
