// The two ways the program ends itself. Both flush standard output and error and then end the process
// at once: the long-lived threads are never joined, and static destructors must not run under them.
#pragma once

#include <string_view>

namespace tavlin::platform {

// The exit code of every fatal error.
inline constexpr int kFatalExitCode = 101;

// Writes the message and a line end to standard error, then ends the process with code 101.
[[noreturn]] void fatal(std::string_view message);
// Ends the process with the code, after flushing the standard streams.
[[noreturn]] void exit_now(int code);

}  // namespace tavlin::platform
