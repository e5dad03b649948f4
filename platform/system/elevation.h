// Whether this process runs elevated: the stand-in for a Windows administrator token. Writes to the
// machine hive of the registry need it, and it answers the administrator check. A process started
// "elevated" by our own launcher inherits it through the environment variable below.
#pragma once

namespace tavlin::platform {

inline constexpr const char* kElevatedEnvVar = "TAVLIN_PLATFORM_ELEVATED";

// Starts as the environment says ("1" is elevated), until set_elevated changes it for the process.
bool is_elevated();
void set_elevated(bool elevated);
// The administrator check: the same answer as is_elevated.
bool is_user_an_admin();

}  // namespace tavlin::platform
