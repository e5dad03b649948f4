// The extensions' own logs in LOCALAPPDATA\Orvik Files: the fault log, one "panic in " + tag line per
// failure the entry guard caught, and the trace log, written only while shell-trace.on exists there.
// Each line is one append to a file opened and closed for it; every failure is silently dropped.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tavlin::shell {

inline constexpr std::string_view kFaultLogName = "shell-fault.log";
inline constexpr std::string_view kTraceSwitchName = "shell-trace.on";
inline constexpr std::string_view kTraceLogName = "shell-trace.log";

// LOCALAPPDATA joined with "Orvik Files" and shell-fault.log, or none when LOCALAPPDATA is unset.
std::optional<std::filesystem::path> fault_log_path();
void write_shell_fault(std::string_view tag);
void shell_trace(std::string_view line);

}  // namespace tavlin::shell
