// Running a program with administrator rights, the stand-in of the system's "run as administrator".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/elevation.h"

namespace tavlin::platform {

// The user is asked for consent, and on a yes the program starts by absolute path, detached in a
// session of its own, with its output dropped and the elevated flag in its environment. Answers
// whether it started.
// Consent comes from the program named by TAVLIN_ELEVATION_PROMPT (absolute; exit 0 is yes), else,
// with a display, from a zenity question; with neither nothing can be asked and nothing starts.
inline constexpr const char* kElevationPromptEnvVar = "TAVLIN_ELEVATION_PROMPT";
inline constexpr const char* kElevationQuestion = "Allow Tavlin to make changes for every user of this computer?";
bool run_elevated(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace tavlin::platform
