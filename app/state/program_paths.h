// Where the program's own files are: its data folder and the running program file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavlin::app {

// The variable's value, or none when it is unset or empty.
std::optional<std::string> non_empty_env(const char* name);
// The application data folder; none when neither XDG_DATA_HOME nor HOME is set, rather than a
// folder under wherever the program was started.
std::optional<std::filesystem::path> resolve_data_folder();
// The running program file, or empty when it cannot be read or is not UTF-8.
std::filesystem::path running_program_path();

}  // namespace tavlin::app
