// Whether this process runs elevated: the stand-in for a Windows administrator token. Writes to the
// machine hive of the registry need it, and it answers the administrator check. A process started
// "elevated" by our own launcher inherits it through the environment variable below.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavlin::platform {

inline constexpr const char* kElevatedEnvVar = "TAVLIN_PLATFORM_ELEVATED";

// Starts as the environment says ("1" is elevated), until set_elevated changes it for the process.
bool is_elevated();
void set_elevated(bool elevated);
// The administrator check: the same answer as is_elevated.
bool is_user_an_admin();

// The stand-in of asking the system to run a program with administrator rights: the user is asked
// for consent, and on a yes the program starts by absolute path, detached in a session of its own,
// with its output dropped and the elevated flag in its environment. Answers whether it started.
// Consent comes from the program named by TAVLIN_ELEVATION_PROMPT (absolute; exit 0 is yes), else,
// with a display, from a zenity question; with neither nothing can be asked and nothing starts.
inline constexpr const char* kElevationPromptEnvVar = "TAVLIN_ELEVATION_PROMPT";
inline constexpr const char* kElevationQuestion = "Allow Tavlin to make changes for every user of this computer?";
bool run_elevated(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace tavlin::platform
