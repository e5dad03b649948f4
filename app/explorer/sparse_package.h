// The first-menu package: registered, checked and removed by running the system's PowerShell with the
// package cmdlets. This build ships no package file and Linux has no PowerShell, so the interpreter
// runs only when TAVLIN_POWERSHELL names one by absolute path.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/child_process.h"

namespace tavlin::app {

inline constexpr const char* kPowerShellEnvVar = "TAVLIN_POWERSHELL";
inline constexpr const char* kSparsePackageName = "Velquist.OrvikFilesGarrowickContextMenu";

struct PowerShellResult {
  bool success = false;
  std::string output;  // standard output then standard error, as UTF-8, trimmed
};

// A start that fails (no interpreter, or it could not start) is the error.
std::expected<PowerShellResult, std::string> run_powershell(std::string_view command,
                                                            const platform::RunLimits& limits = {});
// A single-quoted literal; every quote mark that would end it is doubled.
std::string ps_quote(std::string_view text);

// The command texts, so the quoting is seen whole.
std::string package_query_command();
std::string package_remove_command();
std::string package_add_command(const std::filesystem::path& package_file, const std::filesystem::path& external);

bool sparse_package_installed();
// No line when the package is not registered.
std::optional<std::string> remove_sparse_package();

struct SparseAdd {
  enum class Kind { Added, NoPackageFile, Failed } kind = Kind::NoPackageFile;
  std::string failure;
};
SparseAdd add_sparse_package(const std::filesystem::path& install_folder);

}  // namespace tavlin::app
